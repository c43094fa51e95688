// The recipient picker's tree: teachers and administrators grouped by department.
import type { VelmoraUser } from '../editor/editorTypes';

export const kNoDepartment = '미배정';

export interface DepartmentGroup {
  name: string;
  users: VelmoraUser[];
}

const byName = (a: string, b: string) => a.localeCompare(b, 'ko');

export function candidates(users: readonly VelmoraUser[]): VelmoraUser[] {
  return users.filter((u) => u.role === 'derezor' || u.role === 'admin');
}

export function departmentGroups(users: readonly VelmoraUser[]): DepartmentGroup[] {
  const groups = new Map<string, VelmoraUser[]>();
  for (const user of candidates(users)) {
    const name = (user.department ?? '').trim() || kNoDepartment;
    groups.set(name, [...(groups.get(name) ?? []), user]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => byName(a, b))
    .map(([name, list]) => ({ name, users: [...list].sort((a, b) => byName(a.name ?? '', b.name ?? '')) }));
}

export type TickState = 'none' | 'some' | 'all';

export function tickState(group: readonly VelmoraUser[], chosen: readonly (string | number)[]): TickState {
  const ids = new Set(chosen.map(String));
  const count = group.filter((u) => ids.has(String(u.id))).length;
  if (count === 0) return 'none';
  return count === group.length ? 'all' : 'some';
}

// Ticking a group adds its users after those already chosen; unticking removes them.
export function toggleGroup(group: readonly VelmoraUser[], chosen: readonly (string | number)[]): (string | number)[] {
  const ids = group.map((u) => u.id);
  if (tickState(group, chosen) === 'all') {
    const drop = new Set(ids.map(String));
    return chosen.filter((id) => !drop.has(String(id)));
  }
  const have = new Set(chosen.map(String));
  return [...chosen, ...ids.filter((id) => !have.has(String(id)))];
}

export function toggleUser(id: string | number, chosen: readonly (string | number)[]): (string | number)[] {
  return chosen.some((c) => String(c) === String(id)) ? chosen.filter((c) => String(c) !== String(id)) : [...chosen, id];
}
