// The resources that Lapscope.exe carries, read back from this test program, which is
// linked with the same resource script.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "resource.h"

namespace {

// LoadStringW returns the number of characters copied, without the terminator, and 0 for an
// identifier that is not in the table. A missing string therefore comes back empty and fails the
// comparison in the test. Text beyond 255 characters would be cut off by the buffer.
std::wstring LoadText(UINT id) {
  wchar_t buffer[256] = {};
  int n = LoadStringW(GetModuleHandleW(nullptr), id, buffer, 256);
  return std::wstring(buffer, n > 0 ? size_t(n) : 0);
}

TEST(Resources, StringTable) {
  EXPECT_EQ(LoadText(IDS_CLASS_NAME), L"LAPSCOPE");
  EXPECT_EQ(LoadText(IDS_APP_TITLE), L"Lapscope");
  EXPECT_EQ(LoadText(IDS_REGISTRY_KEY), L"Software\\Quorvel\\Lapscope");
  // Compared as stored, with bars between the parts. The Windows file dialogs expect null
  // characters there, so this text needs converting before it can serve as their filter.
  EXPECT_EQ(LoadText(IDS_EXPORT_FILTER), L"Tab-separated values (*.txt)|*.txt|Comma-separated values (*.csv)|*.csv||");
  EXPECT_EQ(LoadText(IDS_WAITING), L"Waiting for the game...");
  EXPECT_EQ(LoadText(IDS_EMPTY_TABLE), L"Start a race ...");
}

struct Item {
  const wchar_t* caption;  // nullptr for a separator
  UINT id;                 // kSubmenu for an item that opens a submenu
};
constexpr Item kSeparator{nullptr, 0};
// Has the same value as the id of kSeparator. The two cannot be confused, because ExpectItems
// looks at the caption first and only reads the id of items that have one.
constexpr UINT kSubmenu = 0;

// The items of a submenu: captions, commands, no grey states or check marks of their own
// (those are set when a submenu opens).
void ExpectItems(HMENU menu, const std::vector<Item>& items, int pos) {
  // A null menu makes GetMenuItemCount return -1, so a submenu that could not be found fails here
  // too. The ASSERT macros leave only this function, not the calling test, which goes on with its
  // next statement.
  ASSERT_EQ(GetMenuItemCount(menu), int(items.size())) << pos;
  for (size_t i = 0; i < items.size(); ++i) {
    wchar_t text[128] = {};
    // Built afresh for each item because GetMenuItemInfoW writes to it: cch goes in as the
    // buffer's capacity and comes back as the length of the caption. Reusing it would shrink the
    // room for the next caption.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, UINT(i), TRUE, &info));
    // A separator has neither text nor a command worth comparing, so its type flag decides and the
    // remaining checks are skipped.
    if (!items[i].caption) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << pos << "/" << i;
      continue;
    }
    EXPECT_STREQ(text, items[i].caption) << pos << "/" << i;
    // Only the presence of the submenu is checked here. Its contents need a call of their own with
    // the handle from GetSubMenu.
    if (items[i].id == kSubmenu) {
      EXPECT_NE(info.hSubMenu, nullptr) << pos << "/" << i;
    } else {
      EXPECT_EQ(info.wID, items[i].id) << pos << "/" << i;
      EXPECT_EQ(info.hSubMenu, nullptr) << pos << "/" << i;
    }
    EXPECT_EQ(info.fState & (MFS_GRAYED | MFS_CHECKED), 0u) << pos << "/" << i;
  }
}

TEST(Resources, MenuBarHasItsFourSubmenusInOrder) {
  // The column items of the View menu are given as plain numbers: 32781 to 32795, and 32797 for
  // Checkpoint Speeds, which stands between 32787 and 32788. Identifiers thus do not follow menu
  // order, and renumbering them in the resource script has to be repeated here.
  const struct {
    const wchar_t* caption;
    std::vector<Item> items;
  } submenus[] = {
      {L"&File", {{L"&Export...\tCtrl+E", IDM_EXPORT}, kSeparator, {L"&Keep Race Log", IDM_KEEP_RACE_LOG},
                 {L"&Open Race Log Folder", IDM_OPEN_RACE_LOG_FOLDER}, {L"&Rebuild Race Log...", IDM_REBUILD_RACE_LOG},
                 {L"Keep Race &Traces", IDM_KEEP_RACE_TRACES}, kSeparator, {L"E&xit", IDM_EXIT}}},
      {L"&Edit",
       {{L"&Delete\tDel", IDM_DELETE},
        {L"D&elete All", IDM_DELETE_ALL},
        {L"&Rename", IDM_RENAME},
        kSeparator,
        {L"Select &All\tCtrl+A", IDM_SELECT_ALL},
        {L"&Invert Selection", IDM_INVERT_SELECTION},
        kSeparator,
        {L"A&uto Remove Incomplete Races", IDM_AUTO_REMOVE}}},
      {L"&View",
       {{L"&Date", 32781},
        {L"&Time", 32782},
        kSeparator,
        {L"&Map Identifier", 32783},
        {L"Map &Name", 32784},
        {L"&Player Model", 32785},
        kSeparator,
        {L"&Sector Times", 32786},
        {L"&Checkpoint Times", 32787},
        {L"&Checkpoint Speeds", 32797},
        {L"&Race Time", 32788},
        kSeparator,
        {L"T&op Speed", 32789},
        {L"R&espawns", 32790},
        {L"R&umbles", 32791},
        {L"&Gearchanges", 32792},
        {L"&Brakes Used", 32793},
        {L"&Fullspeed Percentage", 32794},
        {L"&Wheel Slip Percentage", 32795},
        kSeparator,
        {L"&Autofit Column Widths", IDM_AUTOFIT},
        kSeparator,
        {L"Race &Chart", IDM_RACE_CHART},
        kSeparator,
        {L"Pace &Bar", IDM_PACE_BAR},
        {L"Pace &Overlay", IDM_PACE_OVERLAY},
        {L"Loc&k Pace Overlay", IDM_OVERLAY_LOCK},
        {L"&Highlight Best Times", IDM_HIGHLIGHT_BEST_TIMES},
        {L"Compare W&ith", kSubmenu}}},
      {L"&Help", {{L"&About ...", IDM_ABOUT}}},
  };
  HMENU bar = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN));
  ASSERT_NE(bar, nullptr);
  // Must hold before the loop, which uses the same positions to index both the menu bar and the
  // four expected submenus.
  ASSERT_EQ(GetMenuItemCount(bar), 4);
  for (int pos = 0; pos < 4; ++pos) {
    wchar_t text[128] = {};
    // Read by position, since an entry that opens a submenu is not addressed by a command
    // identifier of its own.
    GetMenuStringW(bar, UINT(pos), text, 128, MF_BYPOSITION);
    EXPECT_STREQ(text, submenus[pos].caption);
    HMENU sub = GetSubMenu(bar, pos);
    ASSERT_NE(sub, nullptr) << pos;
    ExpectItems(sub, submenus[pos].items, pos);
  }
  // Compare With is the last item of View, the third submenu, so its position is taken from the
  // item count and stays right when items are inserted above it. The 21 passed below is only a
  // label that appears in failure messages.
  HMENU view = GetSubMenu(bar, 2);
  ExpectItems(GetSubMenu(view, GetMenuItemCount(view) - 1),
              {{L"&Session Best", IDM_COMPARE_SESSION_BEST}, {L"&Personal Best", IDM_COMPARE_PERSONAL_BEST}}, 21);
  // The menu was never attached to a window, so nobody else frees it. DestroyMenu takes the
  // submenus with it, which is why sub and view are not destroyed separately.
  DestroyMenu(bar);
}

// The pace overlay's own menu: its elements, its opacity, Lock and Hide.
TEST(Resources, OverlayMenuHoldsItsElementsOpacityLockAndHide) {
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_OVERLAY));
  ASSERT_NE(menu, nullptr);
  // The resource is a menu bar with a single entry, and the popup itself is that entry's submenu.
  // A shortcut menu is shown from such a submenu, not from the loaded bar.
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  HMENU overlay = GetSubMenu(menu, 0);
  ExpectItems(overlay,
              {{L"&Checkpoint Gap", IDM_OVERLAY_CHECKPOINT_GAP}, {L"&Reference Time", IDM_OVERLAY_REFERENCE},
               {L"&Possible Time", IDM_OVERLAY_POSSIBLE}, {L"Race &Time", IDM_OVERLAY_RACE_TIME},
               {L"&Speed", IDM_OVERLAY_SPEED}, kSeparator, {L"&Opacity", kSubmenu}, kSeparator,
               {L"&Lock", IDM_OVERLAY_LOCK}, {L"&Hide", IDM_OVERLAY_HIDE}},
              0);
  // Opacity is at position 6: the five elements take 0 to 4 and the separator takes 5. Adding an
  // element moves it, and both this index and the list above must follow.
  ExpectItems(GetSubMenu(overlay, 6),
              {{L"100 %", IDM_OVERLAY_OPACITY_100}, {L"80 %", IDM_OVERLAY_OPACITY_80},
               {L"60 %", IDM_OVERLAY_OPACITY_60}, {L"40 %", IDM_OVERLAY_OPACITY_40}},
              6);
  DestroyMenu(menu);
}

TEST(Resources, AcceleratorsAreVirtualKeysThatDoNotFlashTheMenu) {
  HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN));
  ASSERT_NE(table, nullptr);
  ACCEL keys[8] = {};
  // The buffer has room for more than five entries so that an added accelerator shows up as a
  // count of 6 instead of being cut off unnoticed.
  ASSERT_EQ(CopyAcceleratorTableW(table, keys, 8), 5);
  // Compared entry by entry in table order, so reordering the accelerators in the table fails the
  // test even if the keys and commands stay the same.
  const ACCEL expected[] = {
      {FVIRTKEY | FNOINVERT | FCONTROL, 'A', IDM_SELECT_ALL},
      {FVIRTKEY | FNOINVERT | FCONTROL, 'E', IDM_EXPORT},
      {FVIRTKEY | FNOINVERT, VK_F1, IDM_ABOUT},
      {FVIRTKEY | FNOINVERT, VK_F2, IDM_RENAME},
      {FVIRTKEY | FNOINVERT, VK_DELETE, IDM_DELETE},
  };
  for (int i = 0; i < 5; ++i) {
    // Without the mask the Delete entry would compare as 0x83 against the expected 0x03, which is
    // FVIRTKEY plus FNOINVERT. The Ctrl entries compare as 0x0B.
    EXPECT_EQ(keys[i].fVirt & ~0x80, expected[i].fVirt) << i;  // 0x80 marks the last entry
    EXPECT_EQ(keys[i].key, expected[i].key) << i;
    EXPECT_EQ(keys[i].cmd, expected[i].cmd) << i;
  }
  DestroyAcceleratorTable(table);
}

// Reads the About box's extended dialog template field by field.
class TemplateReader {
 public:
  // The reader borrows the pointer, which must stay valid as long as it is used. It does not know
  // where the data ends, so callers have to read the fields in exactly the order and widths of the
  // template.
  explicit TemplateReader(const uint8_t* p) : p_(p) {}
  uint16_t Word() {
    uint16_t v;
    // Copied rather than read through a cast pointer, because after a string of odd length the
    // next field need not lie on a boundary that suits its type.
    std::memcpy(&v, p_ + at_, 2);
    at_ += 2;
    return v;
  }
  uint32_t Dword() {
    uint32_t v;
    std::memcpy(&v, p_ + at_, 4);
    at_ += 4;
    return v;
  }
  uint8_t Byte() { return p_[at_++]; }
  // A string, or an ordinal written as "#n".
  std::wstring SzOrOrdinal() {
    // The first word decides the form: 0 is an empty string, 0xFFFF announces an ordinal in the
    // next word, and anything else is already the first character. The words FFFF 0082 come back
    // as "#130".
    uint16_t first = Word();
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    std::wstring s;
    // The loop also consumes the terminating zero, so the reader then stands on the field after
    // the string.
    for (uint16_t c = first; c != 0; c = Word()) s.push_back(wchar_t(c));
    return s;
  }
  // Rounds up to a multiple of four and leaves a multiple as it is: 30 becomes 32, and 32 stays
  // 32.
  void AlignDword() { at_ = (at_ + 3) & ~size_t(3); }

 private:
  const uint8_t* p_;
  // Offset from the start of the template. AlignDword rounds this offset and not the address, so
  // the reader has to be constructed at the template's first byte.
  size_t at_ = 0;
};

// The predefined classes may be stored by name or by ordinal, depending on the resource
// compiler; both make the same control.
std::wstring ClassOrdinal(const std::wstring& cls) {
  // Window class names ignore case, hence lstrcmpiW. A class that is already an ordinal, or any
  // other name, passes through unchanged and shows up as it is in a failed comparison.
  if (lstrcmpiW(cls.c_str(), L"Static") == 0) return L"#130";
  if (lstrcmpiW(cls.c_str(), L"Button") == 0) return L"#128";
  return cls;
}

TEST(Resources, AboutBoxTemplate) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(IDD_ABOUT), MAKEINTRESOURCEW(5));  // RT_DIALOG
  ASSERT_NE(found, nullptr);
  // LockResource gives a pointer into the loaded module itself. There is nothing to free, and the
  // data stays valid while the program runs.
  TemplateReader t(static_cast<const uint8_t*>(LockResource(LoadResource(self, found))));
  // From here on every check also moves the reader forward. Removing or reordering one, even for a
  // field of no interest, would shift all the reads after it.
  EXPECT_EQ(t.Word(), 1);       // dlgVer
  EXPECT_EQ(t.Word(), 0xFFFF);  // extended template
  EXPECT_EQ(t.Dword(), 0u);     // help id
  EXPECT_EQ(t.Dword(), 0u);     // extended style
  EXPECT_EQ(t.Dword(), DWORD(DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  // An ASSERT, because the loop below reads exactly as many controls as its table holds and would
  // run into other data if the template had fewer.
  ASSERT_EQ(t.Word(), 7);  // controls
  // Position, then width and height, in dialog units rather than pixels.
  EXPECT_EQ(t.Word(), 32);
  EXPECT_EQ(t.Word(), 32);
  EXPECT_EQ(t.Word(), 171);
  EXPECT_EQ(t.Word(), 100);
  EXPECT_EQ(t.SzOrOrdinal(), L"");  // no menu
  EXPECT_EQ(t.SzOrOrdinal(), L"");  // the standard dialog class
  EXPECT_EQ(t.SzOrOrdinal(), L"About Lapscope");
  // The font fields follow the title only because the style checked above contains DS_SETFONT.
  // Without that flag the template would go straight on to the controls.
  EXPECT_EQ(t.Word(), 8);  // points
  EXPECT_EQ(t.Word(), 0);  // weight
  EXPECT_EQ(t.Byte(), 0);  // italic
  EXPECT_EQ(t.Byte(), 1);  // DEFAULT_CHARSET
  EXPECT_EQ(t.SzOrOrdinal(), L"MS Shell Dlg");

  const DWORD kChild = WS_CHILD | WS_VISIBLE;
  const struct {
    int id;
    const wchar_t* cls;  // #130 static, #128 button
    // An empty text here stands for any wording that is not empty, as the end of the loop shows.
    // "#" and a number means that the control names a resource by ordinal.
    std::wstring text;
    DWORD style;
    short x, y, cx, cy;
  } controls[] = {
      {-1, L"#130", L"#" + std::to_wstring(IDI_APP), kChild | SS_ICON, 14, 14, 20, 20},
      {-1, L"#130", L"Lapscope 1.2.4", kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX, 42, 14, 122, 8},
      {-1, L"#130", L"", kChild | WS_GROUP | SS_LEFT, 42, 26, 122, 8},  // the notice: any wording
      {IDOK, L"#128", L"OK", kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 79, 50, 14},
      {IDC_INTERFACE_VERSION, L"#130", L"Telemetry Interface Version: 2", kChild | WS_GROUP | SS_LEFT, 42, 38, 122, 8},
      {IDC_RUMBLE_THRESHOLD, L"#130", L"Rumble Intensity Threshold: 1 %", kChild | WS_GROUP | SS_LEFT, 42, 50, 122, 8},
      {IDC_FULLSPEED_THRESHOLD, L"#130", L"Full Throttle Threshold: 85 %", kChild | WS_GROUP | SS_LEFT, 42, 62, 122,
       8},
  };
  for (const auto& c : controls) {
    // Each control starts on a four-byte boundary, but the strings before it can end on any even
    // offset, so the padding has to be skipped first.
    t.AlignDword();
    EXPECT_EQ(t.Dword(), 0u);  // help id
    EXPECT_EQ(t.Dword(), 0u);  // extended style
    EXPECT_EQ(t.Dword(), c.style) << c.id;
    EXPECT_EQ(short(t.Word()), c.x);
    EXPECT_EQ(short(t.Word()), c.y);
    EXPECT_EQ(short(t.Word()), c.cx);
    EXPECT_EQ(short(t.Word()), c.cy);
    // The extended template stores the identifier in 32 bits. The -1 of the plain labels is
    // 0xFFFFFFFF there, and the signed cast turns it back into -1.
    EXPECT_EQ(int(int32_t(t.Dword())), c.id);
    EXPECT_EQ(ClassOrdinal(t.SzOrOrdinal()), c.cls) << c.id;
    // Read once into a variable, because each call moves the reader and both branches below need
    // the same text.
    const std::wstring text = t.SzOrOrdinal();
    if (c.text.empty())
      EXPECT_FALSE(text.empty());
    else
      EXPECT_EQ(text, c.text);
    // The size of the creation data that would follow the control. As it is zero, the next control
    // begins right after the alignment.
    EXPECT_EQ(t.Word(), 0);  // no creation data
  }
}

// Returning TRUE for WM_INITDIALOG lets the dialog manager set the initial focus. FALSE for
// everything else leaves the message to its default handling.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(Resources, AboutBoxBuildsWithItsIcon) {
  // Created modeless so that the call returns at once instead of waiting for a user. The
  // template's style has no WS_VISIBLE, so nothing appears on the screen.
  HWND box = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), nullptr, QuietDialogProc, 0);
  ASSERT_NE(box, nullptr);
  wchar_t title[64] = {};
  GetWindowTextW(box, title, 64);
  EXPECT_STREQ(title, L"About Lapscope");
  HWND icon = GetWindow(box, GW_CHILD);  // the first control in template order
  ASSERT_NE(icon, nullptr);
  // A handle here shows that the ordinal in the control's text led to an icon that could be
  // loaded, which the field-by-field check of the template cannot tell.
  EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
  DestroyWindow(box);
}

// The icon directory that the resource compiler made from an .ico file.
#pragma pack(push, 2)
struct GroupIconEntry {
  // The entry is 14 bytes long, and default packing would pad it to 16. IconImages steps through
  // the directory by sizeof, so the second entry would then be read from offset 22 instead of 20.
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct IconImage {
  int size;
  int bitCount;
};

// Returns one description for each directory entry and appends that entry's bytes to data at the
// same index. An entry whose picture is missing appends an empty vector, which keeps the two in
// step and leaves the failure to the caller's size check. An unknown group gives an empty result.
std::vector<IconImage> IconImages(UINT groupId, std::vector<std::vector<uint8_t>>* data) {
  HMODULE self = GetModuleHandleW(nullptr);
  std::vector<IconImage> images;
  HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(groupId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!group) return images;
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(self, group)));
  WORD count;
  // The directory starts with three words, the last of which is the count. The entries therefore
  // begin at offset 6.
  std::memcpy(&count, p + 4, 2);
  for (WORD i = 0; i < count; ++i) {
    GroupIconEntry e;
    std::memcpy(&e, p + 6 + i * sizeof e, sizeof e);
    // The width is a single byte and cannot hold 256, so the icon format writes 0 for that size.
    images.push_back({e.width ? e.width : 256, e.bitCount});
    HRSRC image = FindResourceW(self, MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(3));  // RT_ICON
    std::vector<uint8_t> bytes;
    if (image) {
      const uint8_t* b = static_cast<const uint8_t*>(LockResource(LoadResource(self, image)));
      bytes.assign(b, b + SizeofResource(self, image));
    }
    data->push_back(bytes);
  }
  return images;
}

TEST(Resources, IconsHoldEverySizeAndDepth) {
  const struct {
    UINT id;
    std::vector<std::pair<int, int>> expected;  // size, bits per pixel
  } icons[] = {
      {IDI_APP,
       {{256, 8}, {256, 32}, {64, 8}, {64, 32}, {48, 8}, {48, 32}, {32, 8}, {32, 32}, {24, 8}, {24, 32}, {16, 8},
        {16, 32}}},
      {IDI_SMALL, {{32, 8}, {24, 8}, {16, 8}}},
  };
  for (const auto& icon : icons) {
    std::vector<std::vector<uint8_t>> data;
    const std::vector<IconImage> images = IconImages(icon.id, &data);
    std::vector<std::pair<int, int>> found;
    for (const IconImage& image : images) found.emplace_back(image.size, image.bitCount);
    // The order counts as well as the contents, since the pairs are compared as lists in directory
    // order.
    EXPECT_EQ(found, icon.expected) << icon.id;
    for (size_t i = 0; i < images.size(); ++i) {
      const std::vector<uint8_t>& bytes = data[i];
      // More than a BITMAPINFOHEADER's 40 bytes, so that both the signature comparison and the
      // header copy below stay within the data.
      ASSERT_GT(bytes.size(), 40u);
      const bool png = std::memcmp(bytes.data(), "\x89PNG", 4) == 0;
      // The 256-pixel pictures are PNG, the others bitmaps of their own depth.
      EXPECT_EQ(png, images[i].size == 256) << icon.id << " image " << i;
      if (!png) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes.data(), sizeof header);
        EXPECT_EQ(header.biWidth, images[i].size);
        // A 32-pixel picture therefore reports a height of 64.
        EXPECT_EQ(header.biHeight, 2 * images[i].size);  // colour and mask
        EXPECT_EQ(header.biBitCount, images[i].bitCount);
      }
      // Asking for the picture's own size means that it is decoded without scaling. The icon is
      // not a shared one, so it has to be destroyed afterwards.
      HICON handle = CreateIconFromResourceEx(const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size()), TRUE,
                                              0x00030000, images[i].size, images[i].size, LR_DEFAULTCOLOR);
      EXPECT_NE(handle, nullptr) << icon.id << " image " << i << " does not decode";
      if (handle) DestroyIcon(handle);
    }
  }
  // The way the program loads its small icon.
  HANDLE small = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON,
                            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
  EXPECT_NE(small, nullptr);
  if (small) DestroyIcon(static_cast<HICON>(small));
}

// The path names language 0009 and code page 04B0, which is 1200 in decimal, the pair that the
// Translation check expects. If the script changes either, this path must change with it. A name
// that is not found gives "(missing)", which differs from a value that is present but empty.
std::wstring VersionString(const std::vector<uint8_t>& info, const wchar_t* name) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\000904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || !value) return L"(missing)";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(Resources, VersionBlock) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
  // An executable without a version block reports size 0, so this stops the test before an empty
  // buffer is queried.
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(2, 1)));
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(13, 4)));
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
  EXPECT_EQ(fixed->dwProductVersionLS, DWORD(MAKELONG(1, 0)));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  WORD* translation = nullptr;
  // The pointer leads into info, as fixed does, so the buffer must outlive both.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  ASSERT_EQ(length, 4u);  // one language and code page
  EXPECT_EQ(translation[0], 0x0009);
  EXPECT_EQ(translation[1], 1200);

  EXPECT_EQ(VersionString(info, L"CompanyName"), L"Quorvel");
  EXPECT_EQ(VersionString(info, L"FileDescription"), L"Telemetry Monitor");
  EXPECT_EQ(VersionString(info, L"FileVersion"), L"1.2.4.13");
  EXPECT_EQ(VersionString(info, L"InternalName"), L"Lapscope.exe");
  EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"Lapscope.exe");
  EXPECT_EQ(VersionString(info, L"ProductName"), L"Norvik");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.0.0.1");
}

TEST(Resources, ManifestAsksForCommonControlsSixAndPerMonitorDpi) {
  HMODULE self = GetModuleHandleW(nullptr);
  // An executable's manifest has the resource identifier 1, which is where Windows looks for it
  // when the process starts.
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* p = static_cast<const char*>(LockResource(LoadResource(self, found)));
  // The resource is not null-terminated, so its length has to come from SizeofResource.
  const std::string manifest(p, SizeofResource(self, found));
  for (const char* expected : {
           "name=\"Quorvel.Norvik.Lapscope\" version=\"1.2.4.13\" processorArchitecture=\"*\" type=\"win32\"",
           "<description>Lapscope</description>",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
           "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"",
           "level=\"asInvoker\" uiAccess=\"false\"",
           ">True/PM</dpiAware>",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
       }) {
    // A plain text search, so the order of the attributes and the spacing between them in the
    // manifest matter too.
    EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
  }

  // And the system honoured it: this program runs with version 6 of the common controls,
  // which comes from the side-by-side store. (Wine's copy there answers DllGetVersion with
  // 5.81, so the folder it was loaded from is what tells.)
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&classes));
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(controls, path, MAX_PATH);
  // The expected folder name is in lower case and wcsstr is case-sensitive, while the path may
  // come in any mixture.
  CharLowerW(path);
  EXPECT_NE(std::wcsstr(path, L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), nullptr) << path;
}

}  // namespace
