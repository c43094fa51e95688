// Checked by the build's type check, never run: each line below marked as an expected error must
// stay an error, so a call that no longer matches the back end's contract fails the build.
import * as fake from '../testing/fakeBridge';
import { backend } from '../testing/recordingBackend';
import { EventsOn, bound, invoke, offers, parseJsonText } from './index';
import type { LoginResult } from './operations.gen';

export async function checked(): Promise<void> {
  const text: string = await invoke('GetLocalStudents', 1, 2);
  const reply: LoginResult = await bound('Login')('kim', 'pw');
  void [text, reply, offers('Login')];

  // @ts-expect-error wrong number of arguments
  await invoke('GetLocalStudents', 1);
  // @ts-expect-error wrong type of an argument
  await bound('GetLocalStudents')('1', 2);
  // @ts-expect-error an operation the back end does not bind
  await invoke('GetLocalStudent', 1, 2);
  // @ts-expect-error no such operation to test for
  offers('Logn');
  // @ts-expect-error a key the record does not declare
  const wrong: Partial<LoginResult> = { success: true, refresh_tokn: '' };
  // @ts-expect-error the result read as another type
  const count: number = await invoke('GetLocalStudents', 1, 2);
  void [wrong, count];

  EventsOn('lock_timeout_changed', (minutes: number) => void minutes);
  // @ts-expect-error an event the back end never sends
  EventsOn('lock_timeout_change', () => {});
  // @ts-expect-error the payload read as another type
  EventsOn('lock_timeout_changed', (minutes: string) => void minutes);
  // @ts-expect-error an event record read by a key it lacks
  EventsOn('update:ready', (notice) => void notice.versions);
  const years: number[] = parseJsonText(await invoke('GetDerezorClasses')).map((c) => c.school_year);
  void years;
  // @ts-expect-error a JSON-text result read as another record than the one it holds
  const classes: string[] = parseJsonText(await invoke('GetDerezorClasses'));
  const actions: string[] = parseJsonText(await invoke('GetActivityLog', 10)).map((e) => e.action);
  // @ts-expect-error the activity log's entries read by a key they lack
  const users: string[] = parseJsonText(await invoke('GetActivityLog', 10)).map((e) => e.user);
  const unmatched = parseJsonText(await invoke('FillHwpxWithQuenlo', 'a.hwpx', 'b.hwpx', '{}')).unmatched;
  // @ts-expect-error the filler's field list read as its fill answer
  const unfilled = parseJsonText(await invoke('ExtractHwpFields', 'a.hwpx')).unmatched;
  void [classes, actions, users, unmatched, unfilled];
  fake.EventsOn('lock_timeout_changed', (minutes: number) => void minutes);
  // @ts-expect-error the test fake's events are the back end's too
  fake.EventsOn('lock_timeout_changed', (minutes: string) => void minutes);
  // @ts-expect-error an event the back end never sends, heard through the test fake
  fake.EventsOn('lock_timeout_change', () => {});
  backend({ GetLocalStudents: '[]' });
  // @ts-expect-error a fake of an operation the back end does not bind
  backend({ GetLocalStudnts: '[]' });
}
