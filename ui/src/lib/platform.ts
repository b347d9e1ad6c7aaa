/**
 * Whether the web view draws backdrop filters. The Linux shell paints its views on the CPU,
 * where WebKit draws none, although it reports them as supported.
 */
export function drawsBackdropBlur(userAgent: string): boolean {
  return !/Linux|X11/.test(userAgent) || /Android/.test(userAgent);
}

/**
 * The body class that picks the page's frame. Windows and Linux draw their own title bar,
 * since the main window has no system frame there; other platforms get the drag strip.
 */
export function platformClass(userAgent: string): 'platform-windows' | 'platform-macos' {
  return /Windows|Linux|X11/.test(userAgent) && !/Android/.test(userAgent)
    ? 'platform-windows'
    : 'platform-macos';
}
