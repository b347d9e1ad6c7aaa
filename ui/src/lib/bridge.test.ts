import { beforeEach, describe, expect, it } from 'vitest';
import * as fake from '../testing/fakeBridge';
import { invoke, nativeCallsPending } from './bridge';

interface Settle {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

beforeEach(() => fake.resetFakeBridge());

describe('nativeCallsPending', () => {
  it.each([
    ['an answer', (settle: Settle) => settle.resolve('done'), ['answered', 'done']],
    ['a refusal', (settle: Settle) => settle.reject('refused'), ['refused', 'refused']],
  ])('counts a call until %s comes, and leaves it to the caller', async (_name, end, expected) => {
    const settles: Settle[] = [];
    fake.invoke.mockImplementation(
      () => new Promise((resolve, reject) => settles.push({ resolve, reject })),
    );
    const first = invoke('first').then(
      (value) => ['answered', value],
      (error) => ['refused', error],
    );
    const second = invoke('second');
    expect(nativeCallsPending()).toBe(2);

    end(settles[0]);
    expect(await first).toEqual(expected);
    expect(nativeCallsPending()).toBe(1);

    settles[1].resolve(null);
    await second;
    expect(nativeCallsPending()).toBe(0);
  });

  it('does not count a call the bridge could not take', async () => {
    fake.invoke.mockImplementation(() => {
      throw new Error('no bridge');
    });
    await expect(invoke('any')).rejects.toBe('Error: no bridge');
    expect(nativeCallsPending()).toBe(0);
  });
});
