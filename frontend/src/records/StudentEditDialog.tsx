import { useState } from 'react';
import { StudentDialogFrame } from './StudentDialogFrame';
import { DialogButtons, GuardianPhones, NameAndGender, trimmedFields, type StudentFields } from './StudentFormFields';
import { consentCodeText } from './studentMgmt';
import type { RosterStudent } from '../ui/students';
import { updateLocalStudent } from './calls';

export interface StudentEditDialogProps {
  student: RosterStudent;
  onClose(): void;
  onSaved(): void;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

// The integer at the start of the field; null without one, which the roster refuses.
function leadingNumber(field: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(field);
  return match ? parseInt(match[1], 10) : null;
}

export function StudentEditDialog({ student, onClose, onSaved }: StudentEditDialogProps) {
  const [number, setNumber] = useState(String(student.number ?? ''));
  const [form, setForm] = useState<StudentFields>({
    name: text(student.name),
    gender: text(student.gender),
    parent_phone: text(student.parent_phone),
    parent_phone2: text(student.parent_phone2),
  });
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const change = (fields: Partial<StudentFields>) => setForm((f) => ({ ...f, ...fields }));

  const submit = async () => {
    if (saving) return;
    if (number.trim() === '' || form.name.trim() === '') {
      setError('번호와 이름을 입력해주세요.');
      return;
    }
    setSaving(true);
    try {
      await updateLocalStudent(JSON.stringify({ ...student, ...trimmedFields(form), number: leadingNumber(number) }));
    } catch (err) {
      console.error('[studentmgmt] UpdateLocalStudent failed:', err);
      setError('수정 처리 중 오류가 발생했습니다.');
      setSaving(false);
      return;
    }
    setSaving(false);
    onSaved();
  };

  return (
    <StudentDialogFrame title="학생 정보 수정" width={400} onClose={onClose} onSubmit={() => void submit()} error={error}>
      <div className="studentmgmt-consent-row">
        <span>보호자 동의 6자리 인증코드</span>
        <strong>{consentCodeText(student.parent_consent_code)}</strong>
      </div>
      <div className="studentmgmt-row">
        <label className="studentmgmt-field">
          <span>학년</span>
          <input className="form-input" value={String(student.grade)} disabled />
        </label>
        <label className="studentmgmt-field">
          <span>반</span>
          <input className="form-input" value={String(student.class_num)} disabled />
        </label>
        <label className="studentmgmt-field">
          <span>번호</span>
          <input className="form-input" type="number" value={number} onChange={(e) => setNumber(e.target.value)} />
        </label>
      </div>
      <NameAndGender form={form} onChange={change} />
      <GuardianPhones form={form} onChange={change} />
      <DialogButtons label="정보 수정완료" busyLabel="수정 중..." busy={saving} onCancel={onClose} />
    </StudentDialogFrame>
  );
}
