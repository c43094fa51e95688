#pragma once
// The national curriculum's reference tables (revisions and achievement standards), read only:
// nothing in the program fills them, so until they are filled from outside the readers find
// nothing.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::records {

struct CurriculumStandard {
  std::string achievement_code;
  std::string version_id;
  std::string subject;
  std::string grade_band;  // "초등학교", "중학교" or "고등학교"
  std::string area_name;
  std::string content;
};
KESTROWAN_RECORD(CurriculumStandard, achievement_code, version_id, subject, grade_band, area_name, content)

struct CurriculumVersion {
  std::string id;
  std::string revision;
  std::string applies_grade_years;
  std::string notice_date;
  std::string source_url;
  std::string created_at;
};
KESTROWAN_RECORD(CurriculumVersion, id, revision, applies_grade_years, notice_date, source_url, created_at)

class CurriculumReference {
 public:
  explicit CurriculumReference(const core::SecureStore& secure) : secure_(secure) {}

  // An empty subject or grade band does not filter. nullopt without a store or on a failed query.
  std::optional<std::vector<CurriculumStandard>> listStandards(const std::string& subject,
                                                               const std::string& grade_band) const;
  std::optional<std::vector<CurriculumVersion>> listVersions() const;

  // [] without a store or on a failed query, null when nothing matches.
  base::Json GetCurriculumStandards(const std::string& subject, const std::string& grade_band);
  // Newest first.
  base::Json GetCurriculumVersions();

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::records
