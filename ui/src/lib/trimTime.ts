// The trim fields' time text: what they show and how typed text is read.

/** Minutes and seconds to a tenth ("1:05.3"); minutes are not carried into hours. */
export function formatTrimTime(seconds: number): string {
  // Whole tenths, so 59.97 becomes 1:00.0 rather than 0:60.0.
  const tenths = Math.round(seconds * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = tenths - minutes * 600;
  const whole = Math.floor(rest / 10);
  return `${minutes}:${String(whole).padStart(2, '0')}.${rest % 10}`;
}

/** A decimal number read from the start of the text, or null when it begins with none. */
function leadingNumber(text: string): number | null {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : null;
}

/** Seconds from "1:30", "1:02:03" or "75.5"; null for empty, unreadable or negative text. */
export function parseTrimTime(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const parts = trimmed.split(':').map(leadingNumber);
  let seconds: number | null = null;
  if (parts.length === 2 && parts[0] !== null && parts[1] !== null) {
    seconds = parts[0] * 60 + parts[1];
  } else if (parts.length === 3 && parts.every((part) => part !== null)) {
    const [h, m, s] = parts as number[];
    seconds = h * 3600 + m * 60 + s;
  } else {
    seconds = leadingNumber(trimmed);
  }
  return seconds !== null && seconds >= 0 ? seconds : null;
}

/** A whole number from the text's leading digits, or null. */
export function parseLeadingInteger(text: string): number | null {
  const match = /^\s*(\d+)/.exec(text);
  return match ? Number(match[1]) : null;
}

type TypedKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey'>;

// Named keys (Backspace, arrows, Tab, Enter) have names longer than one character.
const passes = (event: TypedKey) => event.key.length > 1 || event.ctrlKey || event.metaKey;

/** Whether a key press may reach a time field: digits, ":" and ".", named keys, shortcuts. */
export const acceptsTimeKey = (event: TypedKey) => passes(event) || /^[0-9:.]$/.test(event.key);

/** Whether a key press may reach a whole-number field. */
export const acceptsDigitKey = (event: TypedKey) => passes(event) || /^[0-9]$/.test(event.key);
