// @vitest-environment node
// The layers of the UI read from the imports themselves: the frame (shell/) on top, the pages of
// each subsystem below it, what every page shares (ui/) below them, the bridge at the bottom.
import { describe, expect, it } from 'vitest';
import {
  contractRecordNames,
  importViolations,
  localRecordCopies,
  operationImportViolations,
  readImports,
  readOperationImports,
} from './importLayers';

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
    ['shell/settings/SettingsPage.tsx', 'shell/calls'],
  ])('allows %s -> %s', (from, to) => {
    expect(importViolations([{ from, to }])).toEqual([]);
  });
});

describe('bound operations', () => {
  const imports = readOperationImports(__dirname);

  it('finds the imports it checks', () => {
    expect(imports.some((i) => i.from === 'records/calls.ts')).toBe(true);
    expect(imports.some((i) => i.from === 'ui/students.ts' && i.name === 'invoke')).toBe(true);
  });

  it('are called only through the calls modules, ui/ and the tests', () => {
    expect(operationImportViolations(imports)).toEqual([]);
  });

  it.each([
    ['records/CounselingPage.tsx', 'App'],
    ['shell/settings/SettingsPage.tsx', 'invoke'],
    ['velmora/send/calls.ts', 'bound'],
    ['knowledge/KnowledgePage.tsx', 'callApp'],
  ])('refuses %s importing %s', (from, name) => {
    expect(operationImportViolations([{ from, name }])).toHaveLength(1);
  });

  it.each([
    ['records/calls.ts', 'bound'],
    ['ui/windowControl.ts', 'App'],
    ['shell/calls.ts', 'invoke'],
    ['records/TodoPage.test.tsx', 'App'],
    ['testing/recordingBackend.ts', 'App'],
  ])('allows %s importing %s', (from, name) => {
    expect(operationImportViolations([{ from, name }])).toEqual([]);
  });
});

describe('records of the contract', () => {
  it('are never declared again on the page', () => {
    expect(contractRecordNames(__dirname).has('LoginResult')).toBe(true);
    expect(localRecordCopies(__dirname)).toEqual([]);
  });

  it.each([
    ['export interface LoginResult {\n  user_name?: string;\n}', ['LoginResult']],
    ['interface PersonalProfile {\n  name?: string;\n}', ['PersonalProfile']],
    ['export type OpinionRecord = { id: string };', ['OpinionRecord']],
    ["import type { LoginResult } from '../bridge/operations.gen';\nexport type { LoginResult };", []],
    ['export interface LoginScreenState {\n  busy: boolean;\n}', []],
  ])('%s', (text, found) => {
    expect(localRecordCopies(__dirname, { 'session/x.ts': text }).map((c) => c.name)).toEqual(found);
  });
});
