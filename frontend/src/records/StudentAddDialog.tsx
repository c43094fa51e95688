import { useState } from 'react';
import { placeholderId } from './localIds';
import { StudentDialogFrame } from './StudentDialogFrame';
import { DialogButtons, GuardianPhones, NameAndGender, trimmedFields, type StudentFields } from './StudentFormFields';
import { safeInt } from '../ui/students';
import { insertLocalStudent } from './calls';

export interface StudentAddDialogProps {
  grade: number;
  classNum: number;
  onClose(): void;
  // After the student was stored, with the class it went to.
  onAdded(grade: number, classNum: number): void;
  // After every attempt, with the class of the form (0 where the form had none).
  onAttempted(grade: number, classNum: number): void;
}

const kMissing = '학년, 반, 번호, 이름을 모두 입력해주세요.';
const kNotPositive = '학년, 반, 번호는 1 이상의 숫자여야 합니다.';

const blank = (text: string) => text === '' || text === '0';

export function StudentAddDialog({ grade, classNum, onClose, onAdded, onAttempted }: StudentAddDialogProps) {
  const [seat, setSeat] = useState({ grade: grade ? String(grade) : '', classNum: classNum ? String(classNum) : '', number: '' });
  const [form, setForm] = useState<StudentFields>({ name: '', gender: '', parent_phone: '', parent_phone2: '' });
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const change = (fields: Partial<StudentFields>) => setForm((f) => ({ ...f, ...fields }));

  const submit = async () => {
    if (saving) return;
    const g = safeInt(seat.grade);
    const c = safeInt(seat.classNum);
    try {
      if (blank(seat.grade) || blank(seat.classNum) || blank(seat.number) || form.name.trim() === '') {
        setError(kMissing);
        return;
      }
      const n = safeInt(seat.number);
      if (g < 1 || c < 1 || n < 1) {
        setError(kNotPositive);
        return;
      }
      setSaving(true);
      const fields = trimmedFields(form);
      try {
        await insertLocalStudent(
          JSON.stringify({ id: placeholderId(), ...fields, grade: g, class_num: c, number: n, is_active: true }),
        );
      } catch (err) {
        console.error('[studentmgmt] InsertLocalStudent failed:', err);
        setError('오류가 발생했습니다.');
        return;
      } finally {
        setSaving(false);
      }
      onAdded(g, c);
    } finally {
      onAttempted(g > 0 ? g : 0, c > 0 ? c : 0);
    }
  };

  return (
    <StudentDialogFrame title="학생 추가" width={420} onClose={onClose} onSubmit={() => void submit()} error={error}>
      <p className="ui-notice studentmgmt-note">
        만 14세 미만 학생은 법정대리인 동의가 법적으로 필수입니다. 등록 후 학급 공통 동의 안내장(QR/단축코드 인쇄본)을 인쇄하여 배부해 주세요.
      </p>
      <div className="studentmgmt-row">
        {(
          [
            ['grade', '학년'],
            ['classNum', '반'],
            ['number', '번호'],
          ] as const
        ).map(([key, label]) => (
          <label key={key} className="studentmgmt-field">
            <span>{label}</span>
            <input
              className="form-input"
              type="number"
              value={seat[key]}
              onChange={(e) => setSeat((s) => ({ ...s, [key]: e.target.value }))}
            />
          </label>
        ))}
      </div>
      <NameAndGender form={form} onChange={change} />
      <GuardianPhones form={form} onChange={change} />
      <DialogButtons label="등록" busyLabel="등록 중..." busy={saving} onCancel={onClose} />
    </StudentDialogFrame>
  );
}
