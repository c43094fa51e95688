// Hands a generated text to the web view's download, under the given file name.
export function downloadText(text: string, name: string, type: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  downloadUrl(url, name);
  URL.revokeObjectURL(url);
}

// Hands an object URL to the web view's download, under the given file name.
export function downloadUrl(url: string, name: string) {
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
}
