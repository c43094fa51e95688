// The plug-in pages name a state's colour by its tone; the shared badge names it by its colour.
const kBadgeModifiers: Record<string, string> = {
  active: 'is-success',
  warning: 'is-amber',
  danger: 'is-danger',
  closed: 'is-muted',
};

export function badgeClass(tone: string): string {
  const modifier = kBadgeModifiers[tone];
  return modifier ? `ui-badge ${modifier}` : 'ui-badge';
}
