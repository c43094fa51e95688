/*
 * Supplies fixed Korean rule texts and search questions, joined by document id: the `doc` of a
 * question must be the `id` of an entry in ruleDocs(), or no search could ever meet it. Both lists
 * are built on the first call, exist once in the program and are handed out by const reference.
 */
#pragma once
// A dozen short school rule texts and questions of three kinds about them, shared by the recall
// test and the benchmark.
#include <string>
#include <vector>

namespace kestrowan::knowledge::recall {

// The text opens with a "# " heading line, followed by the body on the next line.
struct RuleDoc {
  std::string id, title, text;
};

// The kinds differ in how the wording departs from the document. A compound runs words together
// that the text keeps apart ("병가진단서제출"), a stem question gives bare words where the text may add
// endings ("조퇴 처리" for "조퇴를 처리하려면"), and a particle question is a whole sentence ("교복은 얼마나
// 지원되나요").
struct Question {
  std::string kind;  // "compound", "stem", "particle"
  std::string text;
  std::string doc;   // the id of the document that answers it
};

inline const std::vector<RuleDoc>& ruleDocs() {
  static const std::vector<RuleDoc> docs = {
      {"r01", "체험학습 운영 규정", "# 체험학습\n체험학습 신청 기한은 출발 7일 전까지이며 보호자 동의서를 첨부합니다. 체험학습 결과 보고서는 다녀온 뒤 일주일 안에 냅니다."},
      {"r02", "교원 복무 안내", "# 초과근무\n초과근무를 신청하려면 전날까지 복무 시스템에 입력하고 교감의 승인을 받아야 합니다. 승인 없는 근무는 인정되지 않습니다."},
      {"r03", "학교폭력 대응 매뉴얼", "# 신고\n학교폭력 사안을 알게 된 교직원은 즉시 학교장에게 보고하고 117 또는 전담기구에 신고합니다. 신고자의 신원은 보호됩니다."},
      {"r04", "병가 규정", "# 병가\n병가는 연간 60일 이내에서 사용할 수 있으며 6일 이상 연속이면 진단서를 제출해야 합니다. 병가 중에는 대체 수업을 편성합니다."},
      {"r05", "출장 처리 지침", "# 출장\n출장을 신청할 때는 출장 목적과 일정을 적어 사전에 결재를 받습니다. 출장비는 여비 규정에 따라 정산합니다."},
      {"r06", "방과후학교 운영 계획", "# 수강\n방과후학교 수강 신청은 학기 시작 2주 전에 가정통신문으로 안내하고 온라인으로 받습니다. 수강료는 학기 단위로 냅니다."},
      {"r07", "급식 운영 안내", "# 알레르기\n급식 알레르기 정보는 매월 식단표에 번호로 표시하며 대체식은 영양교사와 상의하여 제공합니다. 우유 급식은 신청제입니다."},
      {"r08", "교복 지원 사업", "# 교복\n교복 구입비는 신입생에게 1인당 30만 원까지 지원하며 학교주관구매로 납품받습니다. 사이즈 교환은 입학 전에 합니다."},
      {"r09", "개인정보 보호 지침", "# 개인정보\n학생 개인정보를 전송할 때는 파일에 암호를 걸고 정보보호 담당자의 확인을 받습니다. 보유 기간이 지난 자료는 파기합니다."},
      {"r10", "학적 업무 규정", "# 학교생활기록부\n학교생활기록부 정정은 정정대장에 기록하고 학업성적관리위원회 심의를 거쳐 처리합니다. 정정 근거 서류는 5년 보관합니다."},
      {"r11", "출결 관리 지침", "# 조퇴\n학생의 조퇴를 처리하려면 보호자와 통화한 뒤 담임교사가 조퇴증을 발급하고 출결 시스템에 입력합니다."},
      {"r12", "연가 사용 안내", "# 연가\n연가를 사용하려면 사흘 전까지 복무 신청을 하고 수업 교체를 마쳐야 합니다. 학기 중 연가는 수업 결손이 없도록 조정합니다."},
  };
  return docs;
}

// "초과근무신청" and "초과근무 신청" differ only in the blank and expect the same r02, which sets the two
// kinds side by side.
inline const std::vector<Question>& questions() {
  static const std::vector<Question> qs = {
      {"compound", "체험학습신청기한", "r01"},
      {"compound", "초과근무신청", "r02"},
      {"compound", "병가진단서제출", "r04"},
      {"compound", "출장비정산", "r05"},
      {"compound", "방과후학교수강신청", "r06"},
      {"compound", "교복구입비지원", "r08"},
      {"stem", "초과근무 신청", "r02"},
      {"stem", "출장 신청", "r05"},
      {"stem", "조퇴 처리", "r11"},
      {"stem", "연가 사용", "r12"},
      {"stem", "개인정보 전송", "r09"},
      {"stem", "학교생활기록부 정정", "r10"},
      {"particle", "학교폭력은 어떻게 신고하나요", "r03"},
      {"particle", "병가는 며칠까지 쓸 수 있나요", "r04"},
      {"particle", "급식 알레르기는 어디에 표시하나요", "r07"},
      {"particle", "교복은 얼마나 지원되나요", "r08"},
  };
  return qs;
}

}  // namespace kestrowan::knowledge::recall
