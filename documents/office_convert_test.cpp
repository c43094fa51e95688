/*
 * Runs OfficeConvert against a fake converter, so no Office installation is needed. Each
 * conversion test sets the fake's script, which plays the converter's part by writing an output
 * file or returning an error, and then compares the result record or message exactly. The fake
 * also records the kind and input path of each call, which shows what reached the converter.
 */
#include "documents/office_convert.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "documents/office_test_fakes.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using testing::FakeOfficeConverter;
using testing::writeBytes;

class OfficeConvertTest : public ::testing::Test {
 protected:
  kestrowan::testing::ScratchDir dir_{"officeconvert"};
  FakeOfficeConverter converter_;
  // Declared last because it is built from the two members above. It keeps a reference to
  // converter_, so a script or flag changed later in a test takes effect at once.
  OfficeConvert office_{converter_, dir_.path()};
};

TEST_F(OfficeConvertTest, TheThreeKindsAnswerWithThePdfNamedAfterTheLastElement) {
  converter_.script = [](const fs::path&, const fs::path& output) {
    writeBytes(output, "%PDF-1.7 fake");
    return platform::OfficeRun{};
  };
  const OfficeConvertResult word = office_.ConvertWordToPdf("C:\\docs\\2024 계획.docx", base::base64Encode("d"));
  EXPECT_TRUE(word.success);
  EXPECT_EQ(word.file_name, "2024 계획.pdf");
  EXPECT_EQ(word.data, base::base64Encode("%PDF-1.7 fake"));
  // The size counts the PDF's own bytes, 13 in "%PDF-1.7 fake", not the longer Base64 text.
  EXPECT_EQ(word.size, 13);
  // On success the record is written without an "error" key.
  EXPECT_EQ(base::Json(word).dump(),
            R"({"success":true,"file_name":"2024 계획.pdf","data":")" + word.data + R"(","size":13})");
  office_.ConvertExcelToPdf("../../표.xlsx", base::base64Encode("x"));
  office_.ConvertPptToPdf("/tmp/발표", base::base64Encode("p"));
  // Stops the test here on a wrong count, since the loop below indexes `calls` up to 2.
  ASSERT_EQ(converter_.calls.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> seen = {
      {"word", "2024 계획.docx"}, {"excel", "표.xlsx"}, {"powerpoint", "발표"}};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(converter_.calls[i].first, seen[i].first);
    EXPECT_EQ(converter_.calls[i].second.filename(), seen[i].second);
    // Each input lies in a folder directly under the temp directory, so the "../../" in the
    // workbook's name did not lead out of it.
    EXPECT_EQ(converter_.calls[i].second.parent_path().parent_path(), dir_.path());
  }
  EXPECT_EQ(officePdfName("/tmp/발표"), "발표.pdf");
  EXPECT_EQ(officePdfName("a.b.pptx"), "a.b.pdf");
  // The work folders are gone once the conversions have returned, along with the inputs and PDFs
  // in them.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(OfficeConvertTest, Failures) {
  // "*" is not valid Base64, so the call ends before the converter is reached.
  EXPECT_EQ(office_.ConvertWordToPdf("a.docx", "*").error, "데이터 디코딩 실패");
  EXPECT_TRUE(converter_.calls.empty());

  converter_.script = [](const fs::path&, const fs::path&) {
    // The fields are error, output and reason. With no reason given, the output fills the message,
    // its line breaks and outer spaces trimmed.
    return platform::OfficeRun{"exit status 1", "\r\n  Workbooks.Open failed: 파일이 손상되었습니다\r\n", {}};
  };
  const OfficeConvertResult failed = office_.ConvertExcelToPdf("a.xlsx", base::base64Encode("x"));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.error, "변환 중 오류가 발생했습니다. (MS Office 확인 필요: Workbooks.Open failed: 파일이 손상되었습니다)");
  EXPECT_EQ(failed.file_name, "");
  EXPECT_EQ(failed.size, 0);

  // A converter that gives a short reason: that, not its output, is what the teacher reads.
  converter_.script = [](const fs::path&, const fs::path&) {
    return platform::OfficeRun{"exit status 1", "convert /tmp/officeconv_a/x.xlsx -> /tmp/x.pdf\n  at frame 1\n",
                               platform::kOfficeReasonUnreadable};
  };
  EXPECT_EQ(office_.ConvertExcelToPdf("a.xls", base::base64Encode("x")).error,
            "변환 중 오류가 발생했습니다. (MS Office 확인 필요: 파일을 열 수 없음)");

  // This converter reports no error and writes no file, so the failure is noticed only when the
  // PDF is read back.
  converter_.script = [](const fs::path&, const fs::path&) { return platform::OfficeRun{"", "Error: source file could not be loaded\n", {}}; };
  EXPECT_EQ(office_.ConvertPptToPdf("a.pptx", base::base64Encode("x")).error, "변환 결과 파일 읽기 실패");

  // The stricter workbook conversion keeps its own two messages.
  const fs::path in = dir_.path() / "in.xlsx", out = dir_.path() / "in.pdf";
  // The script is still the one that writes nothing. This check must precede the next script,
  // which creates `out`.
  EXPECT_EQ(office_.convertExcelToPdfDirect(in, out), "출력 PDF가 생성되지 않았습니다 (PS출력: Error: source file could not be loaded)");
  converter_.script = [](const fs::path&, const fs::path& output) {
    writeBytes(output, "");
    return platform::OfficeRun{};
  };
  // An existing but empty PDF counts as not created.
  EXPECT_EQ(office_.convertExcelToPdfDirect(in, out), "출력 PDF가 생성되지 않았습니다 (PS출력: )");
  converter_.script = [](const fs::path&, const fs::path&) { return platform::OfficeRun{"signal: killed", " 시간 초과 ", {}}; };
  // The empty `out` is still there, but a run's error is answered before the file is looked at.
  EXPECT_EQ(office_.convertExcelToPdfDirect(in, out), "Excel PDF 변환 실패: signal: killed\n시간 초과");
}

TEST_F(OfficeConvertTest, AvailabilityFollowsTheConverter) {
  EXPECT_EQ(base::Json(office_.CheckOfficeStatus()).dump(), R"({"excel":true,"powerpoint":true})");
  EXPECT_EQ(base::Json(office_.CheckExcel()).dump(), R"({"installed":true,"path":"Registry","version":"COM 등록됨"})");
  // The same office_ object answers differently after this, so availability is asked anew on each
  // call and not remembered.
  converter_.installed = false;
  EXPECT_EQ(base::Json(office_.CheckOfficeStatus()).dump(), R"({"excel":false,"powerpoint":false})");
  EXPECT_EQ(base::Json(office_.CheckExcel()).dump(), R"({"installed":false,"path":"","version":""})");
}

}  // namespace
}  // namespace kestrowan::documents
