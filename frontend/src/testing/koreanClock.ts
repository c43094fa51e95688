// Vitest global set-up: every UI test runs on a teacher's clock in Korea, nine hours ahead of UTC,
// so a test of "today" or of a local day tells the local day from the UTC one wherever it runs.
// Set here, in the main process before any worker starts: the config's `env` reaches forked
// workers only, not worker threads, which share the process's zone.
export default function setup(): void {
  process.env.TZ = 'Asia/Seoul';
}
