// @vitest-environment node
// The layers of the UI read from the imports themselves: the frame (shell/) on top, the pages of
// each subsystem below it, what every page shares (ui/) below them, the bridge at the bottom.
import { describe, expect, it } from 'vitest';
import { importViolations, readImports } from './importLayers';

describe('import layers', () => {
  const edges = readImports(__dirname);

  it('finds the imports it checks', () => {
    // A reader that found nothing would pass every rule below.
    expect(edges.some((e) => e.from === 'shell/Root.tsx' && e.to.startsWith('ui/'))).toBe(true);
    expect(edges.some((e) => e.from.startsWith('records/') && e.to.startsWith('ui/'))).toBe(true);
  });

  it('keeps every layer to the layers below it', () => {
    expect(importViolations(edges)).toEqual([]);
  });

  it.each([
    ['records/CounselingPage.tsx', 'shell/Layout', 'a page importing the frame'],
    ['ui/Dialog.tsx', 'records/useNoteAi', 'a shared piece importing a page'],
    ['plugins/GrowthRewardDialog.tsx', 'records/studentMgmt', 'one subsystem borrowing another'],
    ['shell/settings/SettingsPage.tsx', 'shell/Layout', "a frame's page importing the frame"],
    ['ui/user.ts', 'session/backend', 'a shared piece importing a subsystem'],
  ])('refuses %s -> %s (%s)', (from, to) => {
    expect(importViolations([{ from, to }])).toHaveLength(1);
  });

  it.each([
    ['records/StudentManagementPage.tsx', 'plugins/ParentConsentNotice'],
    ['records/StudentManagementPage.tsx', 'plugins/StudentDeviceDialog'],
    ['documents/HwpAutoFillPage.tsx', 'ai/modelRouting'],
    ['records/useNoteAi.ts', 'ai/noLocalModelNotice'],
    ['velmora/VelmoraPage.tsx', 'session/api'],
    ['shell/settings/HostedSections.tsx', 'ai/LocalAICard'],
    ['records/TodoPage.test.tsx', 'testing/recordingBackend'],
  ])('allows %s -> %s', (from, to) => {
    expect(importViolations([{ from, to }])).toEqual([]);
  });
});
