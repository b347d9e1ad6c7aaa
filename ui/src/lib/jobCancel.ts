// Stopping the running compression job through the one cancel flag the native side shares.
import { listen } from './bridge';
import { COMPRESS_PROGRESS_EVENT, invokeCancelCompression } from './commands';

/**
 * Asks the native side to stop the job that `job` is the answer of. A job clears the shared
 * flag as it starts, so a request that lands before then is lost; progress reported after the
 * request shows the job is past that point, and the request is made once more then. Fails as
 * the first request does, and then asks no more.
 */
export async function cancelJob(job: Promise<unknown>): Promise<void> {
  let over = false;
  let repeated = false;
  const subscription = listen(COMPRESS_PROGRESS_EVENT, () => {
    if (over || repeated) return;
    repeated = true;
    invokeCancelCompression().catch(() => {});
  }).catch(() => null);
  const end = () => {
    over = true;
    void subscription.then((unlisten) => unlisten?.());
  };
  job.then(end, end);
  try {
    await invokeCancelCompression();
  } catch (failure) {
    // The native side refused: asking again would be refused too.
    end();
    throw failure;
  }
}
