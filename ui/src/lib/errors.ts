/** The text of a failure: native commands reject with their error string. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/** How the native side begins its answer when the media engine's programs have gone. */
export const ENGINE_MISSING = 'The media engine is missing';

/**
 * Whether trying again could help after `message`: with the engine gone, every media command
 * fails until the program is restarted, which installs it again.
 */
export function retryCanHelp(message: string | null): boolean {
  return !(message ?? '').includes(ENGINE_MISSING);
}
