/*
 * Opens an editor's rows in one place and reports what went wrong, so that callers need only test
 * for null.
 */
#include "formatter/lists/EditorRows.h"

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "platform/dao/Database.h"

std::unique_ptr<CIdRecordset> OpenEditorRows(CTblData& record, const std::string& filter, const std::string& sort,
                                             std::string_view name) {
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return nullptr;
  }
  // Callers read and set columns through `record`, so it must stay alive as long as the recordset.
  auto rs = std::make_unique<CIdRecordset>(*db, record);
  rs->SetFilter(filter);
  rs->SetSort(sort);
  if (!rs->OpenReported(name, name)) return nullptr;
  return rs;
}
