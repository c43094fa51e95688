// What the assignment editor writes back for the page images.

// The loaded pages with only the first one replaced by the background shown, so a multi-page
// assessment keeps its later pages.
export function savedBackgrounds(loaded: string[], background: string | null): string {
  const pages = [...loaded];
  if (background) pages[0] = background;
  return pages.length > 0 ? JSON.stringify(pages) : '[]';
}
