// Where the school server serves a knowledge document's file: each "/"-separated piece of its
// `file_url` encoded on its own, so a name with "?", "#" or "%" cannot leave its path segment.
export function knowledgeFileAddress(apiBase: string, fileUrl: string): string {
  const base = apiBase.endsWith('/') ? apiBase.slice(0, -1) : apiBase;
  const path = fileUrl.split('/').map(encodeURIComponent).join('/');
  return base + (path.startsWith('/') ? path : `/${path}`);
}
