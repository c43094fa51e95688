// Ids of students added on this PC before any server knows them. The personal roster merges the
// teacher's PCs by id, so a random part keeps ids made on two PCs in the same instant apart.

let lastClock = 0;

function randomPart(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(4));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The page's clock is coarsened (to 100 µs in Chromium), so two rows written within one tick would
// get one id; the microseconds part therefore always moves on.
export function placeholderId(): string {
  lastClock = Math.max(Math.floor(performance.now() * 1000), lastClock + 1);
  return `local_${Date.now()}_${lastClock}_${randomPart()}`;
}
