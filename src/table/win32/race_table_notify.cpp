/*
 * Answers the race table's notifications by passing each to the module that handles it; the
 * returned value is the reply the list view acts on, and 0 leaves it to its default.
 */
#include "table/win32/race_table_notify.h"

#include <commctrl.h>

#include "resource.h"
#include "table/race_label.h"
#include "table/sorting.h"
#include "table/win32/best_time_drawing.h"
#include "table/win32/list_view_table.h"

LRESULT HandleRaceTableNotify(NMHDR* header, HINSTANCE instance) {
  switch (header->code) {
    case LVN_GETEMPTYMARKUP: {
      auto* markup = reinterpret_cast<NMLVEMPTYMARKUP*>(header);
      return LoadStringW(instance, IDS_EMPTY_TABLE, markup->szMarkup, L_MAX_URL_LENGTH - 1) > 0 ? 1 : 0;
    }
    case LVN_BEGINLABELEDITW:
      // The edit control already exists at this point, so the limit applies before the user types.
      if (HWND edit = reinterpret_cast<HWND>(SendMessageW(header->hwndFrom, LVM_GETEDITCONTROL, 0, 0))) {
        SendMessageW(edit, EM_LIMITTEXT, kRaceLabelLimit, 0);
      }
      return 0;
    case LVN_ENDLABELEDITW: {
      const auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
      // Nonzero lets the list view keep the new text; 0 restores the old label.
      return AcceptRaceLabel(reinterpret_cast<const char16_t*>(edit->item.pszText)) ? 1 : 0;
    }
    case LVN_COLUMNCLICK:
      SortByColumn(&RaceTableView, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case NM_CUSTOMDRAW:
      // The result must go back unchanged, as it decides which further drawing stages are
      // notified.
      return ColourRaceTableCells(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    default:
      return 0;
  }
}
