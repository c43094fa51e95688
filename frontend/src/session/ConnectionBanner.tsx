// The banner shown in school mode while the school server is unreachable; it shows nothing yet.
export function ConnectionBanner() {
  return null;
}
