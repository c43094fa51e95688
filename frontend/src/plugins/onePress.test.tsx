// Every button of the plug-in pages that writes to a server, pressed again while its reply is
// held back: one request goes out, the button waits disabled, and the reply is told once.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchRouter, type Route } from '../testing/fetchRouter';
import { backend, resetBackend } from '../testing/recordingBackend';
import { toasts } from '../testing/toastRecorder';
import { AssignmentEditor } from './AssignmentEditor';
import { ClassAssignmentPage } from './ClassAssignmentPage';
import { FacilityReservationPage } from './FacilityReservationPage';
import { GrowthRewardDialog } from './GrowthRewardDialog';
import { HandoverPage } from './HandoverPage';
import { HomeLettersPage } from './HomeLettersPage';
import { InventoryPage } from './InventoryPage';
import { emptyAsset } from './pcAssets';
import { PcAssetPage } from './PcAssetPage';
import { ResultsConsole } from './ResultsConsole';
import { StudentAlertsPage } from './StudentAlertsPage';
import { VotesPage } from './VotesPage';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);

const btn = (name: string | RegExp, scope: HTMLElement = document.body) => within(scope).getByRole('button', { name });
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

const kVotes = '/api/plugins/schoolevents/votings';
const farAhead = new Date(Date.now() + 30 * 86_400_000).toISOString();
const vote = { id: 1, title: '연수 의견', content: '', target_roles: 'ALL', options: '["1안","2안"]', starts_at: '2020-01-01T00:00:00Z', ends_at: farAhead, author_id: 't1', my_vote_option: null };
const endedVote = { ...vote, ends_at: '2021-01-01T00:00:00Z' };
const pending = { id: 11, option_idx: 0, status: 'pending', user_name: '김하늘', user_grade: 3, user_class: 2, user_number: 7 };
const votesRoutes = (votes: unknown[]): Record<string, Route> => ({
  'GET /api/core/users/me': () => [200, { id: 't1' }],
  'GET /api/core/users?page_size=1000': () => [200, { users: [] }],
  [`GET ${kVotes}`]: () => [200, votes],
  [`GET ${kVotes}/1/stats`]: () => [200, { total: 1, option_counts: { 0: 1 }, extra_texts: {} }],
  [`GET ${kVotes}/1/responses`]: () => [200, [pending]],
});
async function openSubmissions() {
  fireEvent.click(await screen.findByRole('button', { name: '투표 통계 보기' }));
  fireEvent.click(await screen.findByRole('tab', { name: /학생 제출 승인/ }));
  await screen.findByText('3학년 2반 7번 김하늘');
}

const kFacilities = '/api/plugins/resourcemgmt';
const lab = { id: 'f1', name: '제1컴퓨터실', location: '본관 3층', base_timetable: '{}' };
const request = { id: 'r9', facility_id: 'f1', date: '2026-03-05', period: 2, purpose: '정보 수업', status: 'pending' };
const facilityRoutes: Record<string, Route> = {
  [`GET ${kFacilities}/facilities`]: () => [200, [lab]],
  [`GET ${kFacilities}/reservations`]: () => [200, []],
  [`GET ${kFacilities}/reservations/pending`]: () => [200, [request]],
};
async function openRequests() {
  fireEvent.click(await screen.findByRole('button', { name: /새로운 특별실 예약 협조 요청이 있습니다/ }));
}

const kInventory = '/api/core/inventory';
const ball = {
  id: 'b1', name: '축구공', item_type: 'rental', total_quantity: 5, current_quantity: 4, damaged_quantity: 0,
  transactions: [{ id: 7, actor_name: '김민수', action_type: 'rent', quantity: 1, status: 'rented', action_date: '2026-03-02T01:00:00Z' }],
};
const inventoryRoutes: Record<string, Route> = { [`GET ${kInventory}?category=peequipment`]: () => [200, [ball]] };
const inventory = <InventoryPage user={{ name: '김민수', role: 'derezor' }} category="peequipment" title="체육 교구 관리" />;

const assets = [{ ...emptyAsset(), id: 'p1', hostname: 'PC-1', mac_address: 'aa:bb' }];
const assetRoutes: Record<string, Route> = { 'GET /api/plugins/pcinfo': () => [200, assets] };

const kResults = '/api/derezor/assignments/41/results';
const results = {
  assignment: { title: '1단원 평가', payload_json: { questions_json: '[]' } },
  submissions: [{ id: 'sub-1', student_id: 's1', student_name: '김하늘', grade: 3, class_num: 2, number: 7, answers_json: {}, subjective_grades_json: {} }],
};

interface Row {
  page: () => ReactElement;
  routes: Record<string, Route>;
  // The write held back, as "METHOD path".
  write: string;
  reply?: [number, unknown];
  // Brings the page to the button and returns it.
  reach(): Promise<HTMLElement>;
}

const rows: Record<string, Row> = {
  '반편성 "생성하기"': {
    page: () => <ClassAssignmentPage />,
    routes: { 'GET /api/plugins/classmgmt/sessions': () => [200, []] },
    write: 'POST /api/plugins/classmgmt/sessions',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '새 세션 생성' }));
      type('세션 제목', '2027 반편성');
      return btn('생성하기');
    },
  },
  '반편성 "AI 배정 실행"': {
    page: () => <ClassAssignmentPage />,
    routes: { 'GET /api/plugins/classmgmt/sessions': () => [200, [{ id: 3, title: '반편성', target_grade: 2, status: 'collecting' }]] },
    write: 'POST /api/plugins/classmgmt/sessions/3/auto-assign',
    reply: [200, { suggestion: '1반: 김하늘' }],
    reach: () => screen.findByRole('button', { name: 'AI 배정 실행' }),
  },
  '투표 "개설 완료"': {
    page: () => <VotesPage onVoteChange={() => {}} />,
    routes: votesRoutes([]),
    write: `POST ${kVotes}`,
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '새 투표/설문 개설' }));
      type('투표/설문 제목', '체험학습 장소');
      const options = screen.getAllByPlaceholderText('내용을 입력하세요.');
      fireEvent.change(options[0], { target: { value: '과학관' } });
      fireEvent.change(options[1], { target: { value: '미술관' } });
      return btn('개설 완료');
    },
  },
  '투표 선택지': {
    page: () => <VotesPage onVoteChange={() => {}} />,
    routes: votesRoutes([vote]),
    write: `POST ${kVotes}/1/vote`,
    reach: async () => (await screen.findByText('1안')).closest('button')!,
  },
  '투표 "설문 삭제"': {
    page: () => <VotesPage onVoteChange={() => {}} />,
    routes: votesRoutes([endedVote]),
    write: `DELETE ${kVotes}/1`,
    reach: () => screen.findByRole('button', { name: '설문 삭제' }),
  },
  '집계 "승인"': {
    page: () => <VotesPage onVoteChange={() => {}} />,
    routes: votesRoutes([vote]),
    write: 'POST /api/plugins/schoolevents/responses/11/approve',
    async reach() {
      await openSubmissions();
      return btn('승인');
    },
  },
  '집계 "반려 확정"': {
    page: () => <VotesPage onVoteChange={() => {}} />,
    routes: votesRoutes([vote]),
    write: 'POST /api/plugins/schoolevents/responses/11/reject',
    async reach() {
      await openSubmissions();
      fireEvent.click(btn('반려'));
      type('반려 사유', '다시 제출');
      return btn('반려 확정');
    },
  },
  '시설 "요청 승인하기"': {
    page: () => <FacilityReservationPage />,
    routes: facilityRoutes,
    write: `PUT ${kFacilities}/reservations/r9/reply`,
    async reach() {
      await openRequests();
      return btn('요청 승인하기');
    },
  },
  '시설 "사용 불가 거절"': {
    page: () => <FacilityReservationPage />,
    routes: facilityRoutes,
    write: `PUT ${kFacilities}/reservations/r9/reply`,
    async reach() {
      await openRequests();
      return btn('사용 불가 거절');
    },
  },
  '시설 "예약 요청"': {
    page: () => <FacilityReservationPage />,
    routes: facilityRoutes,
    write: `POST ${kFacilities}/reservations`,
    reply: [201, { status: 'confirmed' }],
    async reach() {
      await screen.findByText('보유 시설 현황 (1)');
      fireEvent.click(btn('예약 및 사용 협조 받기'));
      type('시설 선택', 'f1');
      type('사용 목적', '정보 수업');
      return btn('예약 요청');
    },
  },
  '시설 "등록하기"': {
    page: () => <FacilityReservationPage />,
    routes: facilityRoutes,
    write: `POST ${kFacilities}/facilities`,
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '시설 등록' }));
      type('시설 이름', '과학실');
      return btn('등록하기');
    },
  },
  '시설 "삭제"': {
    page: () => <FacilityReservationPage />,
    routes: facilityRoutes,
    write: `DELETE ${kFacilities}/facilities/f1`,
    reach: () => screen.findByRole('button', { name: '삭제' }),
  },
  '인수인계 "확인"': {
    page: () => <HandoverPage />,
    routes: { 'GET /api/plugins/schooladmin/handovers/received': () => [200, [{ id: 'h1', task_name: '정보부 업무', from_user_id: 'u-1', is_confirmed: false }]] },
    write: 'PUT /api/plugins/schooladmin/handovers/h1/confirm',
    reach: () => screen.findByRole('button', { name: '확인' }),
  },
  '인수인계 "발송하기"': {
    page: () => <HandoverPage />,
    routes: { 'GET /api/plugins/schooladmin/handovers/received': () => [200, []] },
    write: 'POST /api/plugins/schooladmin/handovers',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '업무 인계하기' }));
      type('후임자 ID (UUID)', 'u-2');
      type('업무명', '정보부 업무');
      return btn('발송하기');
    },
  },
  '과제 편집기 "저장 및 배포"': {
    page: () => <AssignmentEditor user={{}} assignmentId={5} onClose={() => {}} />,
    routes: {
      'GET /api/assignments/5': () => [200, { title: '1단원', background_images_json: '[]', questions_json: '[]' }],
      'POST /api/assignments/5/publish': () => [200, {}],
    },
    write: 'PUT /api/assignments/5',
    reach: () => screen.findByRole('button', { name: '저장 및 배포' }),
  },
  'PC 자산 "등록 완료"': {
    page: () => <PcAssetPage user={{}} />,
    routes: assetRoutes,
    write: 'POST /api/plugins/pcinfo/report',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '수동 등록' }));
      type('호스트명 *', 'PC-9');
      type('MAC 주소 *', 'aa:cc');
      return btn('등록 완료');
    },
  },
  'PC 자산 "수정 완료"': {
    page: () => <PcAssetPage user={{}} />,
    routes: assetRoutes,
    write: 'PUT /api/plugins/pcinfo/p1/label',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '편집' }));
      return btn('수정 완료');
    },
  },
  'PC 자산 "삭제"': {
    page: () => <PcAssetPage user={{}} />,
    routes: assetRoutes,
    write: 'DELETE /api/plugins/pcinfo/p1',
    reach: () => screen.findByRole('button', { name: '삭제' }),
  },
  '물품 "이 물품 등록 완료"': {
    page: () => inventory,
    routes: inventoryRoutes,
    write: `POST ${kInventory}`,
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '새 물품 등록' }));
      type('물품명', '줄넘기');
      return btn('이 물품 등록 완료');
    },
  },
  '물품 "대여 처리 확정"': {
    page: () => inventory,
    routes: inventoryRoutes,
    write: `POST ${kInventory}/b1/transactions`,
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '대여하기' }));
      return btn('대여 처리 확정');
    },
  },
  '물품 "정상 반납"': {
    page: () => inventory,
    routes: inventoryRoutes,
    write: `PUT ${kInventory}/transactions/7/return`,
    reply: [200, { ...ball, transactions: [{ ...ball.transactions[0], status: 'returned' }] }],
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '내역 보기' }));
      return btn('정상 반납');
    },
  },
  '물품 "물품 삭제"': {
    page: () => inventory,
    routes: inventoryRoutes,
    write: `DELETE ${kInventory}/b1`,
    reach: () => screen.findByRole('button', { name: '물품 삭제' }),
  },
  '성장 보상 "점수 반영"': {
    page: () => <GrowthRewardDialog user={{ grade: 3, classNum: 2 }} isAssessment={false} onClose={() => {}} />,
    routes: {},
    write: 'POST /api/derezor/growth/reward',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '전체 선택' }));
      return btn('점수 반영');
    },
  },
  '결과 콘솔 "저장"': {
    page: () => <ResultsConsole assignmentId={41} user={{ name: '김교사' }} scope="assignment" onClose={() => {}} />,
    routes: { [`GET ${kResults}`]: () => [200, results] },
    write: `POST ${kResults}`,
    async reach() {
      const card = (await screen.findByText('7번 김*늘')).closest('li') as HTMLElement;
      return btn('저장', card);
    },
  },
  '학생 알림 "발송"': {
    page: () => <StudentAlertsPage />,
    routes: { 'GET /api/plugins/studentalert': () => [200, []] },
    write: 'POST /api/plugins/studentalert',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '+ 긴급/공지 알림톡 발송' }));
      type('알림 제목', '체육복 지참');
      return btn('발송');
    },
  },
  '가정통신문 "발송"': {
    page: () => <HomeLettersPage />,
    routes: { 'GET /api/plugins/gatong': () => [200, []] },
    write: 'POST /api/plugins/gatong',
    async reach() {
      fireEvent.click(await screen.findByRole('button', { name: '+ 새 가정통신문 작성' }));
      type('제목', '현장체험학습 안내');
      type('내용', '5월 20일');
      return btn('발송하기');
    },
  },
};

beforeEach(() => {
  resetBackend();
  backend({ GetToken: '', GetAIBenchmark: {}, GetLocalStudents: JSON.stringify([{ id: 's1', name: '김하늘', grade: 3, class_num: 2, number: 7 }]) });
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  vi.spyOn(window, 'prompt').mockReturnValue('');
  vi.spyOn(window, 'alert').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('one press sends one request', () => {
  it.each(Object.entries(rows))('%s', async (_, row) => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const [method, path] = row.write.split(' ');
    const router = fetchRouter({
      ...row.routes,
      [row.write]: async () => {
        await held;
        return row.reply ?? [200, {}];
      },
    });
    const sent = () => router.sent(method, path).length;
    render(row.page());
    const button = await row.reach();
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(sent()).toBe(1));
    expect(button).toHaveProperty('disabled', true);
    fireEvent.click(button);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(sent()).toBe(1);

    const toldBefore = toasts.length;
    await act(async () => {
      release();
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(sent()).toBe(1);
    // The reply is told once, not once per press.
    expect(toasts.length - toldBefore).toBeLessThanOrEqual(1);
    if (button.isConnected) expect(button).toHaveProperty('disabled', false);
  });
});
