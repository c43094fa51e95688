import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { apiFetch, kResetPin } from '../session/api';
import { offers } from '../bridge';
import { wholeNumber, type UserRecord } from '../ui/user';
import { ClassChips } from './ClassChips';
import { StudentAddDialog } from './StudentAddDialog';
import { StudentEditDialog } from './StudentEditDialog';
import { StudentTable } from './StudentTable';
import { pinKey } from './studentMgmt';
import { errorText } from '../ui/errorText';
import { classUsers, type RosterStudent } from '../ui/students';
import { downloadTemplate } from './studentTemplate';
import { useParentLinks } from './useParentLinks';
import { usePinStatus } from './usePinStatus';
import { useProfileAutofill } from './useProfileAutofill';
import { useRosterImport } from './useRosterImport';
import { useStudentList } from './useStudentList';
import { useSubjectRequest } from './useSubjectRequest';
import { ParentConsentNotice } from '../plugins/ParentConsentNotice';
import { StudentDeviceDialog } from '../plugins/StudentDeviceDialog';
import './records.css';
import './studentmgmt.css';
import {
  clearLocalClass,
  deleteLocalStudentBatch,
  deleteStudentPin,
  getSchoolCode,
  pushPersonalSync,
  resetStudentPin,
  syncLocalStudentsConfig,
} from './calls';

export interface StudentManagementPageProps {
  user: UserRecord;
  onUpdateUser(fields: Partial<UserRecord>): void;
}

const kMissingOperation = '백엔드 함수를 찾을 수 없습니다.';
const kNeedStudents = '학생을 먼저 등록한 뒤 이용할 수 있습니다.';
const kGrades = [1, 2, 3, 4, 5, 6];
const kClasses = Array.from({ length: 12 }, (_, i) => i + 1);

type Overlay = 'add' | 'device' | 'consent' | null;

function confirmDelete(text: string, run: () => Promise<void>) {
  toast(text, { duration: 10_000, action: { label: '삭제', onClick: () => void run() } });
}

export function StudentManagementPage({ user, onUpdateUser }: StudentManagementPageProps) {
  const userGrade = wholeNumber(user.grade);
  const userClass = wholeNumber(user.classNum);
  const list = useStudentList(user);
  const { grade, classNum, students, loading, listClass } = list;
  const shownGrade = grade || userGrade;
  const shownClass = classNum || userClass;
  const classChosen = grade > 0 && classNum > 0;

  const [schoolCode, setSchoolCode] = useState('demo_school');
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [editing, setEditing] = useState<RosterStudent | null>(null);
  const [syncing, setSyncing] = useState(false);

  const parent = useParentLinks(shownGrade, shownClass);
  const pins = usePinStatus(students.length, students);
  const autofill = useProfileAutofill(user, onUpdateUser);
  const subjectTeacher = user.position === '전담';
  const subject = useSubjectRequest(subjectTeacher, schoolCode, grade, classNum, list.fetchFromServer);
  const importer = useRosterImport({ selectedGrade: grade, selectedClass: classNum, userGrade, userClass, reload: listClass, autofill });

  useEffect(() => {
    getSchoolCode()
      .then((code) => {
        if (typeof code === 'string' && code) setSchoolCode(code);
      })
      .catch(() => {});
  }, []);

  const select = (g: number, c: number) => {
    list.select(g, c);
    setSelection(new Set());
  };

  const pushPersonal = () => {
    if (user.mode !== 'personal') return;
    pushPersonalSync()
      .then((result) => {
        if (result && result.success === false) console.error('Background sync push failed:', result.error);
      })
      .catch((err) => console.error('Background sync push failed:', err));
  };

  const relist = async () => {
    if (shownGrade && shownClass) await listClass(shownGrade, shownClass);
  };

  const manualSync = async () => {
    if (!classChosen) {
      toast.warning('동기화할 학년과 반을 선택해주세요.');
      return;
    }
    if (!navigator.onLine) {
      toast.error('네트워크 연결이 오프라인 상태입니다. 인터넷 연결을 확인해 주세요.');
      return;
    }
    setSyncing(true);
    toast.info('서버에서 최신 학생 정보를 동기화하는 중입니다...');
    try {
      const response = await apiFetch(`/api/core/users?role=student&page_size=100&grade=${grade}&class_num=${classNum}`);
      if (!response.ok) {
        const text = await response.text().catch(() => 'Unknown');
        toast.error(`서버 동기화 실패 (오류 코드: ${response.status}). 서버 상태를 확인해 주세요. ${text}`);
        return;
      }
      const users = classUsers((await response.json())?.users, grade, classNum);
      if (users.length === 0) {
        toast.warning('서버에 등록된 학생 정보가 존재하지 않습니다. (빈 명단)');
        return;
      }
      await syncLocalStudentsConfig(grade, classNum, JSON.stringify(users));
      await listClass(grade, classNum);
      toast.success(`${grade}학년 ${classNum}반 학생 정보 ${users.length}명이 서버와 성공적으로 동기화되었습니다.`);
    } catch (err) {
      toast.error(`네트워크 또는 로컬 API 연결 실패: ${errorText(err, '서버 연결 상태를 확인해주세요.')}`);
    } finally {
      setSyncing(false);
    }
  };

  const toggle = (student: RosterStudent, ticked: boolean) => {
    setSelection((current) => {
      const next = new Set(current);
      if (ticked) next.add(student.id);
      else next.delete(student.id);
      return next;
    });
    if (ticked) setEditing(student);
  };
  const allTicked = students.length > 0 && students.every((s) => selection.has(s.id));
  const toggleAll = () => setSelection(allTicked ? new Set() : new Set(students.map((s) => s.id)));

  const deleteTicked = () => {
    const ids = students.filter((s) => selection.has(s.id)).map((s) => s.id);
    confirmDelete(`선택한 학생 ${ids.length}명을 삭제하시겠습니까? 이 작업은 되돌릴 수 없습니다.`, async () => {
      try {
        await deleteLocalStudentBatch(ids);
      } catch (err) {
        console.error('[studentmgmt] delete failed:', err);
        toast.error('삭제 처리 중 오류가 발생했습니다.');
        return;
      }
      toast.success('로컬에서 학생이 삭제되었습니다. 온라인 시 자동 동기화됩니다.');
      setSelection(new Set());
      await relist();
      pushPersonal();
    });
  };

  const deleteClass = () => {
    if (!classChosen) {
      toast.warning('삭제할 학년과 반을 선택해주세요.');
      return;
    }
    const [g, c] = [grade, classNum];
    confirmDelete(`${g}학년 ${c}반 학생 전체를 삭제하시겠습니까? 이 작업은 되돌릴 수 없습니다.`, async () => {
      try {
        await clearLocalClass(g, c);
      } catch (err) {
        console.error('[studentmgmt] class delete failed:', err);
        toast.error('로컬 삭제 실패.');
        return;
      }
      toast.success('학생 정보가 로컬 저장소 상에서 완전히 삭제되었습니다. 차후 온라인일 때 동기화됩니다.');
      await listClass(g, c);
      pushPersonal();
    });
  };

  const pinCall = async (
    operation: 'ResetStudentPin' | 'DeleteStudentPin',
    student: RosterStudent,
    question: string,
    done: string,
    failed: string,
    registered: boolean,
  ) => {
    if (!window.confirm(question)) return;
    if (!offers(operation)) {
      toast.error(kMissingOperation);
      return;
    }
    try {
      await (operation === 'ResetStudentPin' ? resetStudentPin : deleteStudentPin)(student.grade, student.class_num, student.number, student.name);
    } catch (err) {
      toast.error(errorText(err, failed));
      return;
    }
    toast.success(done);
    pins.setEntry(pinKey(student), registered);
  };
  const resetPin = (s: RosterStudent) =>
    void pinCall(
      'ResetStudentPin',
      s,
      `[PIN 초기화]\n\n${s.name} 학생의 핀코드를 초기화하시겠습니까?\n\n초기화 시 핀코드가 ${kResetPin}으로 설정되며, 학생이 다음 접속 시 즉시 새로운 핀코드로 변경하게 됩니다.`,
      `${s.name} 학생의 PIN이 ${kResetPin}으로 초기화되었습니다.`,
      '초기화에 실패했습니다.',
      true,
    );
  const removeDevice = (s: RosterStudent) =>
    void pinCall(
      'DeleteStudentPin',
      s,
      `[등록 해제]\n\n${s.name} 학생의 기기 등록을 해제하시겠습니까?\n\n해제 시 등록 필요 상태로 변경되며, 다시 기기를 등록해야 합니다.`,
      `${s.name} 학생의 기기 등록이 해제되었습니다.`,
      '해제에 실패했습니다.',
      false,
    );

  const hasStudents = students.length > 0;
  const consentTitle = !hasStudents ? kNeedStudents : !classChosen ? '학년과 반을 선택해 주세요.' : undefined;
  const result = importer.result;

  return (
    <div className="records-page studentmgmt-page">
      <header className="ui-page-head studentmgmt-header">
        <h1 className="ui-heading">
          <i className="fi fi-rr-graduation-cap" aria-hidden="true" /> 학생 관리
        </h1>
        <div className="ui-row studentmgmt-actions">
          {subjectTeacher ? (
            <button
              type="button"
              className={subject.marked ? 'btn-secondary studentmgmt-following' : 'btn-primary'}
              disabled={!classChosen}
              title={
                !classChosen
                  ? '학년과 반을 선택해주세요.'
                  : subject.marked
                    ? '담임 교사가 입력한 학생 정보가 실시간으로 자동 동기화되고 있습니다. 클릭 시 수동 새로고침합니다.'
                    : '담임 교사에게 학생 정보를 요청하고 동기화를 시작합니다.'
              }
              onClick={() => void subject.request()}
            >
              {subject.marked ? (
                <>
                  <span className="studentmgmt-pulse" aria-hidden="true" /> 정보 동기화 중 (자동 적용)
                </>
              ) : (
                '학생 정보 요청'
              )}
            </button>
          ) : (
            <>
              <button type="button" className="btn-secondary" disabled={!hasStudents} title={hasStudents ? undefined : kNeedStudents} onClick={() => setOverlay('device')}>
                학생 기기 등록
              </button>
              <button type="button" className="btn-primary" disabled={!classChosen} onClick={() => setOverlay('add')}>
                학생 1명 추가
              </button>
              <button
                type="button"
                className="btn-secondary"
                disabled={importer.running}
                title="엑셀에 학년·반 열이 있으면 여러 반을 한 번에 등록합니다(없으면 선택한 학급으로 등록)."
                onClick={importer.choose}
              >
                {importer.running ? '업로드 중...' : '엑셀로 학생 등록'}
              </button>
              <button type="button" className="btn-secondary" onClick={() => void downloadTemplate()}>
                등록 양식
              </button>
              <button type="button" className="btn-secondary" disabled={consentTitle !== undefined} title={consentTitle} onClick={() => setOverlay('consent')}>
                동의 안내장 (QR)
              </button>
            </>
          )}
          <input
            ref={importer.input}
            type="file"
            accept=".xlsx,.xls"
            hidden
            data-testid="roster-workbook"
            onChange={(e) => void importer.onFileChosen(e)}
          />
        </div>
      </header>

      {result ? (
        <section className="studentmgmt-result" aria-live="polite">
          <strong>{`총 ${result.total}명 중 ${result.registered}명 등록 완료 / ${result.skipped}명 건너뜀`}</strong>
          {result.messages.map((line, i) => (
            <p key={i}>{line}</p>
          ))}
        </section>
      ) : null}

      <ClassChips selectedGrade={grade} selectedClass={classNum} onSelect={select} />

      <div className="ui-row studentmgmt-classrow">
        <span className="studentmgmt-label">관리할 학급</span>
        <select className="form-input" aria-label="학년" value={grade} onChange={(e) => select(Number(e.target.value), classNum)}>
          <option value={0}>학년 선택</option>
          {kGrades.map((g) => (
            <option key={g} value={g}>{`${g}학년`}</option>
          ))}
        </select>
        <select className="form-input" aria-label="반" value={classNum} onChange={(e) => select(grade, Number(e.target.value))}>
          <option value={0}>반 선택</option>
          {kClasses.map((c) => (
            <option key={c} value={c}>{`${c}반`}</option>
          ))}
        </select>
        <button
          type="button"
          className="btn-secondary"
          disabled={!classChosen || syncing}
          title={classChosen ? '서버에 등록된 학생 정보를 강제로 당겨와 로컬 DB를 동기화합니다.' : '학년과 반을 선택해주세요.'}
          onClick={() => void manualSync()}
        >
          <i className={syncing ? 'fi fi-rr-refresh studentmgmt-spin' : 'fi fi-rr-refresh'} aria-hidden="true" />
          {syncing ? '동기화 중...' : '서버와 동기화'}
        </button>
        {user.role === 'admin' ? (
          <button type="button" className="btn-secondary is-danger studentmgmt-danger" onClick={deleteClass}>
            이 반 학생 전체 삭제
          </button>
        ) : null}
      </div>

      {selection.size > 0 ? (
        <div className="ui-row studentmgmt-selectionbar">
          <span>{`${selection.size}명 선택됨`}</span>
          <button type="button" className="btn-secondary btn-small" onClick={toggleAll}>
            {allTicked ? '전체 해제' : '전체 선택'}
          </button>
          {selection.size === 1 ? (
            <button
              type="button"
              className="btn-secondary btn-small"
              onClick={() => setEditing(students.find((s) => selection.has(s.id)) ?? null)}
            >
              수정
            </button>
          ) : null}
          <button type="button" className="btn-secondary btn-small is-danger studentmgmt-danger" onClick={deleteTicked}>
            {allTicked ? '전체 삭제' : '선택 삭제'}
          </button>
        </div>
      ) : null}

      <StudentTable
        students={students}
        loading={loading}
        classChosen={shownGrade > 0 && shownClass > 0}
        selection={selection}
        parentEnabled={parent.enabled}
        links={parent.links}
        pinStatus={pins.status}
        onToggle={toggle}
        onToggleAll={toggleAll}
        onResetPin={resetPin}
        onRemoveDevice={removeDevice}
      />

      {overlay === 'add' ? (
        <StudentAddDialog
          grade={grade}
          classNum={classNum}
          onClose={() => setOverlay(null)}
          onAdded={(g, c) => {
            setOverlay(null);
            toast.success('기록되었습니다. 오프라인이더라도 서버 연결 시 자동 반영됩니다.');
            void listClass(g, c);
            pushPersonal();
          }}
          onAttempted={(g, c) => void autofill(g || grade, c || classNum).catch(() => {})}
        />
      ) : null}
      {editing ? (
        <StudentEditDialog
          student={editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            toast.success('로컬 업데이트 완료 (서버 자동 동기화)');
            void relist();
            pushPersonal();
          }}
        />
      ) : null}
      {overlay === 'device' ? <StudentDeviceDialog onClose={() => setOverlay(null)} /> : null}
      {overlay === 'consent' ? (
        <ParentConsentNotice schoolCode={schoolCode} grade={grade} classNum={classNum} students={students} onClose={() => setOverlay(null)} />
      ) : null}
    </div>
  );
}
