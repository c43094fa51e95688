// The fields the add and edit dialogs share.
export interface StudentFields {
  name: string;
  gender: string;
  parent_phone: string;
  parent_phone2: string;
}

export function NameAndGender({ form, onChange }: { form: StudentFields; onChange(fields: Partial<StudentFields>): void }) {
  return (
    <div className="studentmgmt-row">
      <label className="studentmgmt-field">
        <span>이름</span>
        <input className="form-input" placeholder="학생 이름" autoFocus value={form.name} onChange={(e) => onChange({ name: e.target.value })} />
      </label>
      <label className="studentmgmt-field">
        <span>성별</span>
        <select className="form-input" value={form.gender} onChange={(e) => onChange({ gender: e.target.value })}>
          <option value="">알 수 없음/미지정</option>
          <option value="남">남</option>
          <option value="여">여</option>
        </select>
      </label>
    </div>
  );
}

export function GuardianPhones({ form, onChange }: { form: StudentFields; onChange(fields: Partial<StudentFields>): void }) {
  return (
    <>
      {(['parent_phone', 'parent_phone2'] as const).map((key, i) => (
        <label key={key} className="studentmgmt-field">
          <span>
            학부모 연락처 {i + 1} <small>(선택)</small>
          </span>
          <input
            className="form-input"
            type="tel"
            placeholder="010-0000-0000"
            value={form[key]}
            onChange={(e) => onChange({ [key]: e.target.value })}
          />
        </label>
      ))}
    </>
  );
}

export function trimmedFields(form: StudentFields): StudentFields {
  return {
    name: form.name.trim(),
    gender: form.gender,
    parent_phone: form.parent_phone.trim(),
    parent_phone2: form.parent_phone2.trim(),
  };
}

export function DialogButtons({ label, busyLabel, busy, onCancel }: { label: string; busyLabel: string; busy: boolean; onCancel(): void }) {
  return (
    <div className="dialog-buttons">
      <button type="button" className="btn-secondary" onClick={onCancel}>
        취소
      </button>
      <button type="submit" className="btn-primary" disabled={busy}>
        {busy ? busyLabel : label}
      </button>
    </div>
  );
}
