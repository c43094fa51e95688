import { beforeEach, describe, expect, it } from 'vitest';
import { argsOf, backend, resetBackend } from '../testing/recordingBackend';
import { getLocalStudents, RosterUnreadable } from './students';

const kim = { id: 's1', number: 1, name: '김하늘', grade: 3, class_num: 2 };

beforeEach(() => resetBackend());

describe('the local roster', () => {
  it.each([
    ['the empty text', ''],
    ['an empty list', '[]'],
    ['JSON null', 'null'],
    ['no answer', null],
  ])('reads %s as no students', async (_label, answer) => {
    backend({ GetLocalStudents: answer });
    expect(await getLocalStudents(3, 2)).toEqual([]);
    expect(argsOf('GetLocalStudents')).toEqual([[3, 2]]);
  });

  it('reads the students from the JSON text the back end answers', async () => {
    backend({ GetLocalStudents: JSON.stringify([kim]) });
    expect(await getLocalStudents(0, 0)).toEqual([kim]);
  });

  it.each([
    ['broken text', '[{"id":'],
    ['an object', '{"id":"s1"}'],
    ['a number', 7],
  ])('refuses %s rather than showing an empty class', async (_label, answer) => {
    backend({ GetLocalStudents: answer });
    await expect(getLocalStudents(3, 2)).rejects.toBeInstanceOf(RosterUnreadable);
  });

  it('rejects with the back end text when the read fails', async () => {
    backend({ GetLocalStudents: new Error('로컬 DB가 초기화되지 않았습니다') });
    await expect(getLocalStudents(3, 2)).rejects.toBe('로컬 DB가 초기화되지 않았습니다');
  });
});
