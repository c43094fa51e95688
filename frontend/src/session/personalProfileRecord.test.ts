import { describe, expect, it } from 'vitest';
import { emptyProfileFields, profileWarning, recordFromFields, type ProfileFields } from './personalProfileRecord';

const complete: ProfileFields = {
  ...emptyProfileFields,
  email: ' Kim@School.KR ',
  name: '김교사',
  phone: '010-1234-5678',
  position: '담임',
  schoolName: '케스초등학교',
  password: 'pw-123456',
  confirm: 'pw-123456',
  consent: true,
};
const signup = { schoolRequired: true, signup: true };

describe('profile form warnings', () => {
  // Each row breaks the complete form in one or more ways; the first warning in the form's order wins.
  it.each<[string, Partial<ProfileFields>, string | null]>([
    ['all filled', {}, null],
    ['blank name before everything', { name: ' ', schoolName: '', email: '' }, '이름을 입력해 주세요.'],
    ['blank school before the e-mail', { schoolName: '', email: '' }, '학교명을 입력해 주세요.'],
    ['no e-mail', { email: '  ' }, '이메일을 입력해 주세요.'],
    ['a second at sign', { email: 'a@b@c.kr' }, '이메일 형식이 올바르지 않습니다.'],
    ['no dot after the at sign', { email: 'a@bkr', password: '' }, '이메일 형식이 올바르지 않습니다.'],
    ['no password', { password: '', confirm: '' }, '암호를 입력해 주세요.'],
    ['seven characters', { password: '가나다라마바사', confirm: '가나다라마바사' }, '암호는 8자 이상이어야 합니다.'],
    ['25 Hangul syllables, 75 bytes', { password: '가'.repeat(25), confirm: '가'.repeat(25) }, null],
    ['200 bytes', { password: 'p'.repeat(200), confirm: 'p'.repeat(200) }, null],
    ['different confirmation before the phone', { confirm: 'pw-1234567', phone: '' }, '암호가 일치하지 않습니다.'],
    ['blank phone before the consent', { phone: ' ', consent: false }, '전화번호를 입력해 주세요.'],
    ['no consent before the position', { consent: false, position: '' }, '개인정보 수집 및 이용에 동의해 주세요.'],
    ['no position last', { position: '' }, '교직 구분(교장/교감/담임/전담)을 선택해 주세요.'],
  ])('%s', (_what, change, warning) => {
    expect(profileWarning({ ...complete, ...change }, signup)).toBe(warning);
  });

  it('outside sign-up only name, the school when required, and phone are checked', () => {
    const plain = { ...emptyProfileFields, name: '김교사', phone: '010' };
    expect(profileWarning(plain, { schoolRequired: false, signup: false })).toBeNull();
    expect(profileWarning(plain, { schoolRequired: true, signup: false })).toBe('학교명을 입력해 주세요.');
  });
});

describe('the record', () => {
  it('in sign-up use the e-mail is the login id, with password and consent', () => {
    const record = recordFromFields({ ...complete, grade: '3', classNum: '' }, signup);
    expect(record).toEqual({
      login_id: 'kim@school.kr',
      email: 'kim@school.kr',
      name: '김교사',
      phone: '010-1234-5678',
      school_name: '케스초등학교',
      position: '담임',
      grade: 3,
      password: 'pw-123456',
      privacy_consent: true,
    });
  });

  it('outside sign-up it keeps the login id and carries no password, so the stored hash stays', () => {
    const record = recordFromFields({ ...complete, loginId: 'kim@school.kr', email: ' ', grade: 'x', classNum: '2' }, { schoolRequired: false, signup: false });
    expect(record.login_id).toBe('kim@school.kr');
    expect(record).not.toHaveProperty('password');
    expect(record).not.toHaveProperty('privacy_consent');
    expect(record).not.toHaveProperty('email');
    expect(record).not.toHaveProperty('grade');
    expect(record.class_num).toBe(2);
  });
});
