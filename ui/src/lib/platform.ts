/**
 * The body class that picks the page's frame. Windows and Linux draw their own title bar,
 * since the main window has no system frame there; other platforms get the drag strip.
 */
export function platformClass(userAgent: string): 'platform-windows' | 'platform-macos' {
  return /Windows|Linux|X11/.test(userAgent) && !/Android/.test(userAgent)
    ? 'platform-windows'
    : 'platform-macos';
}
