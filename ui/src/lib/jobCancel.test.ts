import { describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests } from '../testing/storeTests';
import { cancelJob } from './jobCancel';

setUpStoreTests({ analyticsEnabled: false });

const PROGRESS = 'compress-progress';
const cancels = () => bridge.invokedCommands().filter((cmd) => cmd === 'cancel_compression');
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('cancelJob', () => {
  it('asks again once the job shows progress, since its start may have cleared the request', async () => {
    const job = deferred<never>();
    await cancelJob(job.promise);
    expect(cancels()).toHaveLength(1);
    bridge.emit(PROGRESS, { percent: 3 });
    bridge.emit(PROGRESS, { percent: 4 });
    expect(cancels()).toHaveLength(2);

    job.reject('Cancelled');
    await settle();
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
  });

  it('asks no more once the job has answered', async () => {
    const job = deferred<null>();
    await cancelJob(job.promise);
    job.resolve(null);
    await settle();
    bridge.emit(PROGRESS, { percent: 100 });
    expect(cancels()).toHaveLength(1);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
  });

  it('a refused request fails to the caller and is not repeated', async () => {
    bridge.invoke.mockRejectedValueOnce('not allowed');
    await expect(cancelJob(deferred<never>().promise)).rejects.toBe('not allowed');
    await settle();
    bridge.emit(PROGRESS, { percent: 3 });
    expect(cancels()).toHaveLength(1);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
  });
});
