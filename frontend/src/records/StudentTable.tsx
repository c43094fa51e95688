import { useEffect, useRef } from 'react';
import { kResetPin } from '../session/api';
import { consentCodeText, guardianName, pinKey, type ParentLink } from './studentMgmt';
import type { RosterStudent } from '../ui/students';
import { TableScroll } from '../ui/TableScroll';

export interface StudentTableProps {
  students: RosterStudent[];
  loading: boolean;
  classChosen: boolean;
  selection: Set<string>;
  parentEnabled: boolean;
  links: Record<string, ParentLink>;
  pinStatus: Record<string, boolean>;
  onToggle(student: RosterStudent, ticked: boolean): void;
  onToggleAll(): void;
  onResetPin(student: RosterStudent): void;
  onRemoveDevice(student: RosterStudent): void;
}

function GenderBadge({ gender }: { gender: unknown }) {
  if (gender === '남') return <span className="ui-badge studentmgmt-badge badge-blue">남</span>;
  if (gender === '여') return <span className="ui-badge studentmgmt-badge badge-pink">여</span>;
  return <span className="ui-badge is-muted studentmgmt-badge badge-grey">—</span>;
}

function ConsentCell({ student, link }: { student: RosterStudent; link?: ParentLink }) {
  if (link?.has_parent === true) {
    return (
      <span className="ui-badge is-success studentmgmt-badge badge-green" title="동의 완료">
        {`${guardianName(link)} 동의완료`}
      </span>
    );
  }
  return (
    <span className="ui-row studentmgmt-consent">
      <span className="ui-badge is-amber studentmgmt-badge badge-amber">동의 대기</span>
      <code>{consentCodeText(student.parent_consent_code)}</code>
    </span>
  );
}

function HeaderTick({ all, some, onToggleAll }: { all: boolean; some: boolean; onToggleAll(): void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = some && !all;
  }, [all, some]);
  return <input ref={box} type="checkbox" aria-label="전체 선택" checked={all} onChange={onToggleAll} />;
}

export function StudentTable(props: StudentTableProps) {
  const { students, loading, classChosen, selection, parentEnabled, links, pinStatus } = props;
  if (loading) return <p className="empty-state studentmgmt-empty">불러오는 중...</p>;
  if (students.length === 0) {
    return (
      <div className="empty-state studentmgmt-empty">
        <i className="fi fi-rr-users" aria-hidden="true" />
        <p>{classChosen ? '등록된 학생이 없습니다.' : '프로필에서 학년과 반을 설정해주세요.'}</p>
      </div>
    );
  }
  const ticked = students.filter((s) => selection.has(s.id)).length;
  return (
    <TableScroll label="학생 관리">
      <table className="ui-table studentmgmt-table">
        <thead>
          <tr>
            <th>
              <HeaderTick all={ticked === students.length} some={ticked > 0} onToggleAll={props.onToggleAll} />
            </th>
            <th>번호</th>
            <th>이름</th>
            <th>학년</th>
            <th>반</th>
            <th>성별</th>
            {parentEnabled ? <th>개인정보동의 (인증코드)</th> : null}
            <th>설정</th>
            <th>동기화</th>
          </tr>
        </thead>
        <tbody>
          {students.map((s) => (
            <tr key={s.id} className={selection.has(s.id) ? 'is-ticked' : undefined}>
              <td>
                <input
                  type="checkbox"
                  aria-label={`${s.number}번 ${s.name} 선택`}
                  checked={selection.has(s.id)}
                  onChange={(e) => props.onToggle(s, e.target.checked)}
                />
              </td>
              <td>{s.number}</td>
              <td className="studentmgmt-name">{s.name}</td>
              <td>{`${s.grade}학년`}</td>
              <td>{`${s.class_num}반`}</td>
              <td>
                <GenderBadge gender={s.gender} />
              </td>
              {parentEnabled ? (
                <td>
                  <ConsentCell student={s} link={links[s.id]} />
                </td>
              ) : null}
              <td>
                <button type="button" className="btn-secondary btn-tiny studentmgmt-small" title={`PIN 번호 초기화 (${kResetPin})`} onClick={() => props.onResetPin(s)}>
                  PIN 초기화
                </button>
              </td>
              <td>
                {pinStatus[pinKey(s)] === true ? (
                  <button type="button" className="ui-badge is-success studentmgmt-badge badge-green" title="클릭하여 기기 등록 해제" onClick={() => props.onRemoveDevice(s)}>
                    등록완료
                  </button>
                ) : (
                  <span className="ui-badge is-danger studentmgmt-badge badge-red">등록필요</span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </TableScroll>
  );
}
