// The page's own version rule: a leading "v" removed, parts read as numbers, major then minor then
// patch; a part that is not a number makes the answer "not newer".
function parts(version: string): number[] | null {
  const pieces = version.replace(/^v/, '').split('.');
  const numbers: number[] = [];
  for (let i = 0; i < 3; i++) {
    const piece = pieces[i];
    if (piece === undefined) {
      numbers.push(0);
      continue;
    }
    if (!/^\d+$/.test(piece)) return null;
    numbers.push(Number(piece));
  }
  return numbers;
}

export function isNewerVersion(candidate: string, current: string): boolean {
  const a = parts(candidate);
  const b = parts(current);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}
