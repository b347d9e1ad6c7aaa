// A path whose name is not UTF-8 reaches the page with each byte that is not text as a code
// point from U+F780 to U+F7FF (U+F700 plus the byte). The page sends such paths back as they
// came, and shows each of those bytes as the Latin-1 letter it most likely stands for.

/** `path` as the user reads it. */
export function readablePath(path: string): string {
  return path.replace(/[\uF780-\uF7FF]/g, (mark) => {
    const byte = mark.charCodeAt(0) - 0xf700;
    return byte >= 0xa0 ? String.fromCharCode(byte) : '\uFFFD';
  });
}
