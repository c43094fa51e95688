// Public holidays on which no school day falls, as YYYY-MM-DD. Only these dates are known: a
// holiday of any other year counts as a school day until it is added here.
export const HOLIDAYS: readonly string[] = [
  '2026-03-02',
  '2026-05-05',
  '2026-05-25',
  '2026-06-06',
  '2026-08-15',
  '2026-09-24',
  '2026-09-25',
  '2026-09-26',
  '2026-10-03',
  '2026-10-09',
  '2026-12-25',
];
