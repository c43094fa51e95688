/*
 * Reads the curriculum standards and versions from the local store and turns them into JSON. The
 * list methods do the querying and keep failure (nullopt) apart from an empty result; the two Get
 * methods pass that through readerResult, which gives each case its own JSON form. No text is
 * decrypted here, so the store is used without the crypto object.
 */
#include "records/curriculum.h"

#include "base/time_format.h"
#include "records/reader_result.h"

namespace kestrowan::records {

// The query has no ORDER BY, so callers must not rely on the order of the standards.
std::optional<std::vector<CurriculumStandard>> CurriculumReference::listStandards(
    const std::string& subject, const std::string& grade_band) const {
  const auto store = secure_.store();
  if (!store) return std::nullopt;
  try {
    return store->with([&](core::Connection& c) {
      std::string sql =
          "SELECT achievement_code, version_id, subject, grade_band, area_name, content "
          "FROM local_curriculum_standards";
      if (!subject.empty() && !grade_band.empty()) {
        sql += " WHERE subject = ? AND grade_band = ?";
      } else if (!subject.empty()) {
        sql += " WHERE subject = ?";
      } else if (!grade_band.empty()) {
        sql += " WHERE grade_band = ?";
      }
      core::Statement stmt = c.prepare(sql);
      // Must follow the order of the conditions above. With only a grade band given, the band is
      // parameter 1; with both, the subject is 1 and the band 2. Filter values are bound and never
      // become part of the SQL text.
      int index = 1;
      if (!subject.empty()) stmt.bind(index++, subject);
      if (!grade_band.empty()) stmt.bind(index++, grade_band);

      std::vector<CurriculumStandard> out;
      while (stmt.step()) {
        // Drops a row with a NULL in any of the six selected columns; an empty string is kept.
        if (anyNull(stmt, 6)) continue;
        out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.text(5)});
      }
      return out;
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<CurriculumVersion>> CurriculumReference::listVersions() const {
  const auto store = secure_.store();
  if (!store) return std::nullopt;
  try {
    return store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(
          "SELECT id, revision, applies_grade_years, notice_date, source_url, created_at "
          "FROM local_curriculum_versions ORDER BY created_at DESC");
      std::vector<CurriculumVersion> out;
      while (stmt.step()) {
        if (anyNull(stmt, 6)) continue;
        out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4),
                       base::sqliteToRfc3339(stmt.text(5))});
      }
      return out;
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
}

base::Json CurriculumReference::GetCurriculumStandards(const std::string& subject, const std::string& grade_band) {
  return readerResult(listStandards(subject, grade_band));
}

base::Json CurriculumReference::GetCurriculumVersions() { return readerResult(listVersions()); }

}  // namespace kestrowan::records
