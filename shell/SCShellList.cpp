// The shell file list and its interaction.
#include "shell/SCShellControls.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "framework/Registry.h"

namespace {

// The error mode with critical errors failed quietly, for a scope.
class TQuietErrors {
public:
  TQuietErrors() : FOld(SetErrorMode(SEM_FAILCRITICALERRORS)) { SetErrorMode(FOld | SEM_FAILCRITICALERRORS); }
  ~TQuietErrors() { SetErrorMode(FOld); }

private:
  UINT FOld;
};

// Column widths kept across folders of one kind and re-creations of the window.
std::vector<int32_t>& KeptWidths() {
  static std::vector<int32_t> widths;
  return widths;
}
std::string& KeptDirectoryCols() {
  static std::string bytes;
  return bytes;
}

}  // namespace

// ---- item data ----------------------------------------------------------------------------------

TSCShListData::TSCShListData(TSCCustomShellList* Owner, LPITEMIDLIST RelPidl, ULONG Attributes)
    : FOwner(Owner), FRel(RelPidl), FFillAttributes(Attributes) {}

TSCShListData::~TSCShListData() {
  ShellFree(FAbs);
  ShellFree(FRel);
}

LPCITEMIDLIST TSCShListData::GetAbsIdList() {
  if (!FAbs) FAbs = PidlConcat(nullptr, FOwner->GetFolderIdList(), FRel);
  return FAbs;
}

std::string TSCShListData::GetPath() {
  if (FOwner->FFolderInFileSystem && (FFillAttributes & SFGAO_FILESYSTEM) && FOwner->GetShellFolder())
    return ::GetDisplayName(FOwner->GetShellFolder(), FRel, 2);
  return PidlToPath(GetAbsIdList());
}
std::string TSCShListData::GetFileName() { return ExtractFileName(GetPath()); }

namespace {

// Name and small icon of an item in one shell call, which costs what one of them alone costs: a
// screen of items asks for both. The icon is 0 when the call fails, as GetItemIconIndex answers.
bool FetchNameAndIcon(LPCITEMIDLIST AbsPidl, std::string& Name, int& Icon) {
  SHFILEINFOA info{};
  const bool ok = SHGetFileInfoA(reinterpret_cast<LPCSTR>(AbsPidl), 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON) != 0;
  info.szDisplayName[MAX_PATH - 1] = 0;
  if (ok) Name = info.szDisplayName;
  Icon = ok ? info.iIcon : 0;
  return ok;
}

}  // namespace

std::string TSCShListData::GetDisplayName() {
  if (!FHasDisplayName) {
    int icon = 0;
    FetchNameAndIcon(GetAbsIdList(), FDisplayName, icon);
    if (FIconIndex < 0) FIconIndex = icon;
    FHasDisplayName = true;
  }
  return FDisplayName;
}

int TSCShListData::GetIconIndex() {
  if (FIconIndex < 0 && !FHasDisplayName) GetDisplayName();
  if (FIconIndex < 0) FIconIndex = GetItemIconIndex(GetAbsIdList(), SHGFI_SMALLICON);
  return FIconIndex;
}

ULONG TSCShListData::GetAttributes() {
  IShellFolder* folder = FOwner->GetShellFolder();
  if (!folder) return 0;
  SFGAOF attr = 0xF00F0037;
  std::string path = GetPath();
  if (path.size() >= 4 && !(IsDBCSLeadByte(BYTE(path[0])) && path[1] == ':') &&
      GetDriveTypeA(path.substr(0, 3).c_str()) == DRIVE_REMOVABLE)
    attr &= ~SFGAOF(SFGAO_READONLY);
  LPCITEMIDLIST one = FRel;
  if (FAILED(folder->GetAttributesOf(1, &one, &attr))) return 0;
  return attr;
}

bool TSCShListData::CanRename() {
  ULONG a = GetAttributes();
  return (a & SFGAO_FILESYSTEM) && (a & SFGAO_CANRENAME);
}

bool TSCShListData::IsLink() { return SameText(ExtractFileExt(GetPath()), ".lnk"); }

void TSCShListData::SetRelIdList(LPITEMIDLIST Pidl) {
  ShellFree(FRel);
  FRel = Pidl;
  ShellFree(FAbs);
  FAbs = nullptr;
  FHasDisplayName = false;
  FIconIndex = -1;
  FDetailsComputed = false;
}

std::string TSCShListData::GetDetailText(int Column) {
  if (Column <= 0) return {};
  if (IShellDetails* details = FOwner->FDetails.Get()) {
    SHELLDETAILS sd{};
    if (FAILED(details->GetDetailsOf(FRel, UINT(Column), &sd))) return {};
    std::string s = StrRetToString(FRel, sd.str);
    FreeStrRet(sd.str);
    return s;
  }
  if (!FDetailsComputed) {
    const std::string path = GetPath();
    TSCSizeAndModified t = SizeAndModifiedTexts(path);
    FSize = t.Size;
    FModified = t.Modified;
    FType = FOwner->TypeTextOf(this, path);
    FDetailsComputed = true;
  }
  switch (Column) {
    case 1: return FSize;
    case 2: return FType;
    case 3: return FModified;
    default: return {};
  }
}

// ---- the list -----------------------------------------------------------------------------------

TSCCustomShellList::TSCCustomShellList(TComponent* AOwner) : TSCCustomListView(AOwner) {
  FFolderLocator = std::make_unique<TSCShellLocator>([this](TObject* s) { FolderChanged(s); });
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->OnTimer = [this](TObject* s) { TimerFired(s); };
  SetAutoArrange(true);
  SetMultiSelect(true);
  FOptions = TSCShellListOptions::FromBits(SCShellListDefaultOptions);
  FSmall = std::make_unique<TCustomImageList>(16, 16);
  FSmall->SetShareImages(true);
  FLarge = std::make_unique<TCustomImageList>(32, 32);
  FLarge->SetShareImages(true);
  SetAllocBy(256);
}

// The system's icons are taken at the first fill, as the tree takes them.
void TSCCustomShellList::AttachSystemImages() {
  if (FSmall->HandleAllocated()) return;
  FSmall->SetHandle(GetSystemImageList(0));
  FLarge->SetHandle(GetSystemImageList(1));
  SetSmallImages(FSmall.get());
  SetLargeImages(FLarge.get());
}

// A list still loading fills once, at the end of its loading.
void TSCCustomShellList::Loaded() {
  TSCCustomListView::Loaded();
  if (HandleAllocated()) FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  if (HandleAllocated() && FOptions.Contains(ptsloAutoFill) && FItems.GetCount() == 0) Refill();
}

TSCCustomShellList::~TSCCustomShellList() {
  // The linked tree drops its link when it hears of this list's end (free notification).
  // The items' data point back here: let them go while this object is whole.
  if (HandleAllocated()) DestroyHandle();
  FChangeThread.reset();
  FDropTarget.Detach();
  SetSmallImages(nullptr);
  SetLargeImages(nullptr);
  FreeMaskNameSet();
}

void TSCCustomShellList::Notification(TComponent* AComponent, TOperation Operation) {
  TSCCustomListView::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == FTree) FTree = nullptr;
}

// As the tree: no drops while loading.
bool TSCCustomShellList::WantsDrops() const {
  const TComponentState state = GetComponentState();
  return FOptions.Contains(ptsloOleDrop) && !state.Contains(csDesigning) && !state.Contains(csLoading);
}

DWORD TSCCustomShellList::EnumFlags() const {
  return SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (FOptions.Contains(ptsloShowHidden) ? SHCONTF_INCLUDEHIDDEN : 0);
}

void TSCCustomShellList::CreateWnd() {
  TSCCustomListView::CreateWnd();
  FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  if (FOptions.Contains(ptsloAutoFill) && FItems.GetCount() == 0) Refill();
}

void TSCCustomShellList::DestroyWnd() {
  KeepColumnWidths();
  FDropTarget.Set(FHandle, this, false);
  FChangeThread.reset();
  FTimer->SetEnabled(false);
  TSCCustomListView::DestroyWnd();
}

TSCShListData* TSCCustomShellList::GetItemData(TListItem* Item) const {
  return Item ? static_cast<TSCShListData*>(Item->GetData()) : nullptr;
}

TSCShListData* TSCCustomShellList::GetSelectedData() const { return GetItemData(GetSelected()); }

void TSCCustomShellList::SetOptions(TSCShellListOptions Value) {
  TSCShellListOptions old = FOptions;
  FOptions = Value;
  if (GetComponentState().Contains(csLoading) || !HandleAllocated()) return;
  TSCShellListOptions changed = TSCShellListOptions::FromBits(old.Bits() ^ Value.Bits());
  if (changed.Contains(ptsloOleDrop)) FDropTarget.SetOrRetry(FHandle, this, WantsDrops());
  if (changed.Contains(ptsloDynamicRefresh) && !GetComponentState().Contains(csDesigning)) {
    if (Value.Contains(ptsloDynamicRefresh)) StartWatching();
    else if (FChangeThread) FChangeThread->RemoveAll();
  }
  if (changed.Contains(ptsloHideFoldersWhenLinkedToTree) || changed.Contains(ptsloShowHidden)) RefreshDiff();
}

void TSCCustomShellList::SetFileFilter(const std::string& Value) {
  if (Value == FFileFilter) return;
  FFileFilter = Value;
  FMasks.clear();
  std::string piece;
  auto flush = [&] {
    // Blanks around a mask ("*.bmp; *.gif") are no part of it.
    std::string mask = Trim(piece);
    if (!mask.empty()) FMasks.push_back(mask);
    piece.clear();
  };
  for (size_t i = 0; i < Value.size(); ++i) {
    if (IsDBCSLeadByte(BYTE(Value[i])) && i + 1 < Value.size()) {
      piece += Value[i];
      piece += Value[++i];
    } else if (Value[i] == ';') {
      flush();
    } else {
      piece += Value[i];
    }
  }
  flush();
  if (FOptions.Contains(ptsloAutoFill) && HandleAllocated()) Refill();
}

namespace {
// Whether an upper-cased name matches an upper-cased mask as the system's file search matches one:
// '?' takes one character; '*' takes the characters up to the next one that equals the mask's
// next character as it stands (so "*?" finds nothing), and a later mismatch tries again one
// character further on; dots and stars left at the mask's end need nothing ("name.*" finds
// "name"). A double-byte character counts as one.
bool MaskMatches(const char* Mask, const char* Name) {
  auto next = [](const char* P) { return P + (IsDBCSLeadByte(BYTE(*P)) && P[1] ? 2 : 1); };
  const char* joker = nullptr;  // the mask after its last star
  const char* retry = nullptr;  // where the name's run after that star ended
  while (*Name && *Mask) {
    if (*Mask == '*') {
      while (*Mask == '*') ++Mask;
      if (!*Mask) return true;
      joker = Mask;
      while (*Name && *Name != *Mask) Name = next(Name);
      retry = Name;
    } else if (*Mask == '?') {
      ++Mask;
      Name = next(Name);
    } else if (*Mask == *Name) {
      ++Mask;
      ++Name;
      if (!*Mask) {
        if (!*Name) return true;
        if (joker) Mask = joker;
      }
    } else if (joker) {
      Mask = joker;
      Name = retry = next(retry);
    } else {
      return false;
    }
  }
  while (*Mask == '.' || *Mask == '*') ++Mask;
  return !*Name && !*Mask;
}
}  // namespace

void TSCCustomShellList::BuildMaskNameSet() {
  FreeMaskNameSet();
  // The folder being filled is the locator's, which the list's own PIDL may not follow yet.
  const std::string folder = PidlToPath(FFolderLocator->GetAbsIdList());
  if (folder.empty() || FFileFilter.empty() || FFileFilter == "*" || FFileFilter == "*.*") return;
  for (const std::string& mask : FMasks) {
    // A search path loses its trailing dots and blanks.
    std::string m = AnsiUpperCase(mask);
    while (!m.empty() && (m.back() == '.' || m.back() == ' ')) m.pop_back();
    if (!m.empty()) FMaskPatterns.push_back(std::move(m));
  }
  FMaskFolder = IncludeTrailingChar(folder, '\\');
  FMaskActive = true;
}

std::string TSCCustomShellList::DiskAliasOf(const std::string& Name) {
  if (!FAliasesRead) {
    // One read of the folder, and only when a name alone matched no mask.
    FAliasesRead = true;
    TQuietErrors quiet;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((FMaskFolder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (found.cAlternateFileName[0])
          FAliases.emplace(AnsiUpperCase(found.cFileName),
                           std::string(found.cAlternateFileName,
                                       strnlen(found.cAlternateFileName, sizeof found.cAlternateFileName)));
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  }
  auto alias = FAliases.find(AnsiUpperCase(Name));
  return alias == FAliases.end() ? std::string() : alias->second;
}

bool TSCCustomShellList::NameInMaskSet(const std::string& Name, ULONG Attributes) const {
  if (Attributes & SFGAO_FOLDER) return true;
  if (!FMaskActive) return false;
  const std::string name = AnsiUpperCase(Name);
  for (const std::string& mask : FMaskPatterns)
    if (MaskMatches(mask.c_str(), name.c_str())) return true;
  return false;
}

void TSCCustomShellList::FreeMaskNameSet() {
  FMaskPatterns.clear();
  FMaskActive = false;
  FMaskFolder.clear();
  FAliases.clear();
  FAliasesRead = false;
}

std::string TSCCustomShellList::FileNameOf(IShellFolder* Folder, LPCITEMIDLIST RelPidl) {
  // A file-system item carries its find data: read there, not asked of the folder for a path.
  WIN32_FIND_DATAA found{};
  if (SUCCEEDED(SHGetDataFromIDListA(Folder, RelPidl, SHGDFIL_FINDDATA, &found, sizeof found)) && found.cFileName[0])
    return std::string(found.cFileName, strnlen(found.cFileName, sizeof found.cFileName));
  return ExtractFileName(::GetDisplayName(Folder, RelPidl, 2));
}

int TSCCustomShellList::FilterItem(IShellFolder* Folder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                                   LPCITEMIDLIST ItemRelIdList) {
  return FilterNamed(Folder, ParentAbsIdList, Attributes, ItemRelIdList,
                     ItemRelIdList == FKnownNameOf ? FKnownName : nullptr);
}

int TSCCustomShellList::FilterNamed(IShellFolder* Folder, LPCITEMIDLIST ParentAbsIdList, ULONG Attributes,
                                    LPCITEMIDLIST ItemRelIdList, const std::string* Name) {
  int result = -1;
  if (FMaskActive && !(Attributes & SFGAO_FOLDER)) {
    const std::string name = Name ? *Name : FileNameOf(Folder, ItemRelIdList);
    if (!NameInMaskSet(name, Attributes)) {
      // The system's file search also finds a file by its short alias.
      const std::string alias = DiskAliasOf(name);
      if (alias.empty() || !NameInMaskSet(alias, Attributes)) result = 0;
    }
  }
  if (result != 0 && OnAddItem) {
    BOOL allow = TRUE;
    OnAddItem(this, Folder, ParentAbsIdList, ItemRelIdList, Attributes, allow);
    if (!allow) result = 0;
  }
  return result;
}

bool TSCCustomShellList::AcceptItem(LPCITEMIDLIST ItemPidl, ULONG& Attributes) {
  return AcceptAttributes(ItemPidl, Attributes) &&
         FilterItem(FShellFolder.Get(), FFolderPidl.Get(), Attributes, ItemPidl) != 0;
}

bool TSCCustomShellList::AcceptAttributes(LPCITEMIDLIST ItemPidl, ULONG& Attributes) {
  SFGAOF attr = 0xF20B0000;
  if (FAILED(FShellFolder->GetAttributesOf(1, &ItemPidl, &attr))) return false;
  Attributes = attr;
  if (!FOptions.Contains(ptsloNonFilesystemAncestors) && !(attr & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
    return false;
  if (FOptions.Contains(ptsloHideFoldersWhenLinkedToTree) && FTree && (attr & SFGAO_FOLDER) &&
      (attr & SFGAO_FILESYSTEM) && !(attr & SFGAO_FILESYSANCESTOR))
    return false;
  return true;
}

void TSCCustomShellList::Refill() {
  if (!HandleAllocated() || GetComponentState().Contains(csLoading)) return;
  AttachSystemImages();
  if (FDragging || IsEditing()) {
    FRefreshPending = true;
    return;
  }
  FFolderStale = false;
  TSCHourglass hourglass;
  FItems.BeginUpdate();
  try {
    FItems.Clear();
  } catch (...) {
    FItems.EndUpdate();
    throw;
  }
  FItems.EndUpdate();
  IShellFolder* f = nullptr;
  CheckShellResult(BindToFolder(FFolderLocator->GetAbsIdList(), f));
  TSCIntf<IShellFolder> folder(f);
  BuildMaskNameSet();
  try {
    FillFolder(f, FFolderLocator->GetAbsIdList());
  } catch (const EAbort&) {
    // An unreadable folder: the list stays on it, empty, and still watches it.
  } catch (...) {
    FreeMaskNameSet();
    throw;
  }
  FreeMaskNameSet();
  if (FOptions.Contains(ptsloDynamicRefresh) && !GetComponentState().Contains(csDesigning)) StartWatching();
}

void TSCCustomShellList::FillFolder(IShellFolder* Folder, LPCITEMIDLIST AbsIdList) {
  FItems.BeginUpdate();
  TQuietErrors quiet;
  // Identifier list, folder and details change together: whatever the fill meets, later
  // pastes, drops and change notices act on the folder the list is on.
  FFolderPidl.Reset(PidlIsEmpty(AbsIdList) ? nullptr : PidlClone(nullptr, AbsIdList));
  FFolderInFileSystem = !PidlToPath(FFolderPidl.Get()).empty();
  FTypeTexts.clear();
  int allocBy = GetAllocBy();
  std::vector<std::unique_ptr<TSCShListData>> found;
  try {
    Folder->AddRef();
    FShellFolder = TSCIntf<IShellFolder>(Folder);
    FDetails.Reset();
    if (FAILED(Folder->CreateViewObject(FHandle, IID_IShellDetails, FDetails.PutVoid()))) FDetails.Reset();
    BuildColumns();
    found.reserve(500);
    SCEnumerate(Folder, FHandle, EnumFlags(), [&](LPITEMIDLIST pidl) {
      ULONG attr = 0;
      if (!AcceptAttributes(pidl, attr)) return ShellFree(pidl);
      if (found.size() == found.capacity()) found.reserve(found.size() + 500);
      found.push_back(std::make_unique<TSCShListData>(this, pidl, attr));
    });
    // Each file name is read once, for the filter and the sort by name.
    const bool byName = std::abs(FSortKey) == 1 && FShellFolder;
    std::vector<std::string> names;
    if (FMaskActive || byName) {
      names.reserve(found.size());
      for (auto& data : found) names.push_back(FileNameOf(Folder, data->GetRelIdList()));
    }
    size_t kept = 0;
    for (size_t i = 0; i < found.size(); ++i) {
      TSCShListData* data = found[i].get();
      // Through the virtual filter, as a refresh adds items; it finds the name read above.
      FKnownNameOf = data->GetRelIdList();
      FKnownName = names.empty() ? nullptr : &names[i];
      const int verdict = FilterItem(Folder, FFolderPidl.Get(), data->GetFillAttributes(), data->GetRelIdList());
      FKnownNameOf = nullptr;
      FKnownName = nullptr;
      if (verdict == 0) continue;
      if (!names.empty()) names[kept] = std::move(names[i]);
      found[kept++] = std::move(found[i]);
    }
    found.resize(kept);
    if (!names.empty()) names.resize(kept);
    // In the folder's order from the start, the rows need no sorting once they are in.
    const bool sorted = FSortKey != 0 && FShellFolder;
    if (sorted) SortForFill(found, names);
    SetAllocBy(int(found.size()));
    for (auto& data : found) {
      FPendingData = data.get();
      FItems.Add();
      FPendingData = nullptr;
      const bool cut = data.release()->GetFillAttributes() & SFGAO_GHOSTED;
      if (cut) SetRowState(FItems.GetCount() - 1, LVIS_CUT, LVIS_CUT);
    }
    if (!sorted) SortItems();
    if (FItems.GetCount() > 0) SetRowState(0, LVIS_FOCUSED, LVIS_FOCUSED);
  } catch (...) {
    FPendingData = nullptr;
    FKnownNameOf = nullptr;
    FKnownName = nullptr;
    SetAllocBy(allocBy);
    FItems.EndUpdate();
    throw;
  }
  SetAllocBy(256);
  FItems.EndUpdate();
  // The first screen goes up now, before the windows around it repaint after the change.
  UpdateWindow(FHandle);
  if (OnFillComplete) OnFillComplete(this);
}

void TSCCustomShellList::SetRowState(int Row, UINT Mask, UINT State) {
  LVITEMA lv{};
  lv.stateMask = Mask;
  lv.state = State;
  SendMessageA(FHandle, LVM_SETITEMSTATE, WPARAM(Row), LPARAM(&lv));
}

int TSCCustomShellList::CompareData(TSCShListData* A, TSCShListData* B) const {
  HRESULT hr = FShellFolder->CompareIDs(LPARAM(std::abs(FSortKey) - 1), A->GetRelIdList(), B->GetRelIdList());
  int r = FAILED(hr) ? 0 : CompareIdsOrder(hr);
  return FSortKey < 0 ? -r : r;
}

namespace {
// The locale's sort key of a name, ignoring case: its bytes order as the locale compares words.
std::string SortKeyOf(const std::string& Name) {
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  int n = LCMapStringA(LOCALE_USER_DEFAULT, flags, Name.c_str(), int(Name.size()), nullptr, 0);
  if (n <= 0) return AnsiUpperCase(Name);
  std::string key(size_t(n), '\0');
  LCMapStringA(LOCALE_USER_DEFAULT, flags, Name.c_str(), int(Name.size()), key.data(), n);
  return key;
}
}  // namespace

void TSCCustomShellList::SortForFill(std::vector<std::unique_ptr<TSCShListData>>& Items,
                                     const std::vector<std::string>& Names) const {
  using TItems = std::vector<std::unique_ptr<TSCShListData>>;
  auto byFolder = [this](const TItems::value_type& a, const TItems::value_type& b) {
    return CompareData(a.get(), b.get()) < 0;
  };
  if (std::abs(FSortKey) != 1 || Items.size() < 3 || Names.size() != Items.size())
    return std::stable_sort(Items.begin(), Items.end(), byFolder);
  // By name, folders first, on keys made once: what the folder's own comparison orders so, is
  // found so by one comparison of each neighbour pair (a hundred thousand calls fewer). A
  // folder that orders otherwise, or finds two items equal, sorts as it says from the start.
  struct TKeyed {
    bool File;
    std::string Name;
    size_t At;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    TSCShListData* d = Items[i].get();
    keyed.push_back({!(d->GetFillAttributes() & SFGAO_FOLDER), SortKeyOf(Names[i]), i});
  }
  const bool descending = FSortKey < 0;
  std::sort(keyed.begin(), keyed.end(), [descending](const TKeyed& a, const TKeyed& b) {
    int c = a.File != b.File ? (a.File ? 1 : -1) : a.Name.compare(b.Name);
    if (c == 0) return a.At < b.At;
    return descending ? c > 0 : c < 0;
  });
  TItems ordered;
  ordered.reserve(Items.size());
  for (const TKeyed& k : keyed) ordered.push_back(std::move(Items[k.At]));
  for (size_t i = 1; i < ordered.size(); ++i) {
    if (CompareData(ordered[i - 1].get(), ordered[i].get()) < 0) continue;
    for (size_t k = 0; k < keyed.size(); ++k) Items[keyed[k].At] = std::move(ordered[k]);
    return std::stable_sort(Items.begin(), Items.end(), byFolder);
  }
  Items = std::move(ordered);
}

void TSCCustomShellList::InsertItem(TListItem* Item) {
  TSCShListData* data = FPendingData;
  if (!data) return;
  Item->SetData(data);
  ULONG attr = data->GetFillAttributes();
  if (attr & SFGAO_SHARE) Item->SetOverlayIndex(0);
  else if (attr & SFGAO_LINK) Item->SetOverlayIndex(1);
  size_t subItems = FDetails ? size_t(std::max(FColumns.GetCount() - 1, 0)) : 3;
  Item->SubItems().assign(subItems, std::string());
}

void TSCCustomShellList::Delete(TListItem* Item) {
  TSCShListData* data = GetItemData(Item);
  std::unique_ptr<TSCShListData> owned(data);
  if (OnDeleteItem && EventsAllowed()) OnDeleteItem(this, Item, data);
  Item->SetData(nullptr);
  TSCCustomListView::Delete(Item);
}

void TSCCustomShellList::GetDispInfo(TListItem* Item, LVITEMA& Request) {
  TSCShListData* data = GetItemData(Item);
  if (Request.mask & LVIF_TEXT) {
    int k = Request.iSubItem;
    if (k > 0) {
      auto& sub = Item->SubItems();
      std::string text;
      if (size_t(k) <= sub.size()) text = !sub[size_t(k - 1)].empty() ? sub[size_t(k - 1)] : data ? data->GetDetailText(k) : "";
      CopyDispText(Request, text);
    } else {
      if (Item->GetCaption().empty() && data) Item->StoreCaption(data->GetDisplayName());
      CopyDispText(Request, Item->GetCaption());
    }
  }
  if (Request.mask & LVIF_IMAGE) {
    if (Item->GetImageIndex() >= 1) Request.iImage = Item->GetImageIndex();
    else Request.iImage = data ? data->GetIconIndex() : 0;
  }
}

std::string TSCCustomShellList::TypeTextOf(TSCShListData* Data, const std::string& Path) {
  const ULONG attr = Data->GetFillAttributes();
  const std::string ext = ExtractFileExt(Path);
  // Folders and files without an extension take their type from more than the name.
  if (!FFolderInFileSystem || !(attr & SFGAO_FILESYSTEM) || (attr & SFGAO_FOLDER) || ext.size() < 2)
    return TypeText(Data->GetAbsIdList(), attr);
  // Keyed by the extension as written: an unregistered one is named as it is spelt.
  auto known = FTypeTexts.find(ext);
  if (known != FTypeTexts.end()) return known->second;
  std::string text = TypeText(Data->GetAbsIdList(), attr);
  if (!text.empty()) FTypeTexts.emplace(ext, text);
  return text;
}

// ---- columns ------------------------------------------------------------------------------------

void TSCCustomShellList::KeepColumnWidths() {
  if (!HandleAllocated() || FColumns.GetCount() == 0 || !FKeepWidths) return;
  auto& kept = KeptWidths();
  kept.clear();
  for (int i = 0; i < FColumns.GetCount(); ++i) kept.push_back(FColumns.GetWidth(i));
}

void TSCCustomShellList::BuildColumns() {
  if (FColumns.GetCount() > 0 && FKeepWidths) KeepColumnWidths();
  auto applyKept = [this] {
    const auto& kept = KeptWidths();
    for (int i = 0; i < FColumns.GetCount() && size_t(i) < kept.size(); ++i) FColumns.SetWidth(i, kept[size_t(i)]);
  };
  FColumns.BeginUpdate();
  FColumns.Clear();
  if (FDetails) {
    bool useKept = !PidlToPath(FFolderPidl.Get()).empty() && !KeptWidths().empty();
    for (int i = 0;; ++i) {
      SHELLDETAILS sd{};
      if (FAILED(FDetails->GetDetailsOf(nullptr, UINT(i), &sd))) break;
      std::string caption = StrRetToString(nullptr, sd.str);
      FreeStrRet(sd.str);
      TAlignment align = sd.fmt == LVCFMT_RIGHT ? taRightJustify : sd.fmt == LVCFMT_CENTER ? taCenter : taLeftJustify;
      FColumns.Add(caption, sd.cxChar * 7, align);
    }
    FColumns.EndUpdate();
    if (useKept) applyKept();
    FKeepWidths = useKept;
    FColumnMode = 1;
    return;
  }
  int32_t widths[5] = {200, 60, 100, 120, 50};
  std::string bytes;
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer") &&
        reg.ValueExists("DirectoryCols")) {
      int size = reg.GetDataSize("DirectoryCols");
      if (size > 0 && size <= 22) {
        bytes.assign(size_t(size), '\0');
        reg.ReadBinaryData("DirectoryCols", bytes.data(), size);
        std::memcpy(widths, bytes.data(), std::min(bytes.size(), sizeof widths));
      }
    }
  } catch (const Exception&) {
  }
  FColumns.Add(SCResText("Name"), widths[0]);
  FColumns.Add(SCResText("Size"), widths[1], taRightJustify);
  FColumns.Add(SCResText("Type"), widths[2]);
  FColumns.Add(SCResText("Modified"), widths[3]);
  FColumns.EndUpdate();
  if (FColumnMode != 0 && bytes == KeptDirectoryCols() && !KeptWidths().empty()) applyKept();
  KeptDirectoryCols() = bytes;
  FColumnMode = 2;
  FKeepWidths = true;
}

// ---- sorting ------------------------------------------------------------------------------------

void TSCCustomShellList::SortItems() {
  if (FSortKey == 0) return AlphaSort();
  if (!FShellFolder) return;
  CustomSort([&](TListItem* a, TListItem* b) {
    TSCShListData* da = GetItemData(a);
    TSCShListData* db = GetItemData(b);
    return da && db ? CompareData(da, db) : 0;
  });
}

void TSCCustomShellList::ColClick(int Column) {
  if (std::abs(FSortKey) == Column + 1) FSortKey = -FSortKey;
  else FSortKey = Column + 1;
  TSCCustomListView::ColClick(Column);
  SortItems();
}

// ---- refresh after changes ----------------------------------------------------------------------

namespace {
// Identifier lists in the order of their bytes.
int CompareBytes(LPCITEMIDLIST A, LPCITEMIDLIST B) {
  const size_t sa = PidlSize(A), sb = PidlSize(B);
  const int c = std::memcmp(A, B, std::min(sa, sb));
  return c != 0 ? c : sa < sb ? -1 : sa > sb ? 1 : 0;
}
}  // namespace

std::vector<int> TSCCustomShellList::MatchItems(const std::vector<LPCITEMIDLIST>& Rows,
                                                const std::vector<LPCITEMIDLIST>& Fresh) const {
  std::vector<int> match(Fresh.size(), -1);
  std::vector<bool> taken(Rows.size(), false);
  auto take = [&](size_t F, int R) {
    taken[size_t(R)] = true;
    match[F] = R;
  };
  auto more = [&] {
    return std::count(match.begin(), match.end(), -1) > 0 && std::count(taken.begin(), taken.end(), false) > 0;
  };
  // Each fresh identifier takes the first row still free that compares equal to it.
  auto pass = [&](const std::function<int(LPCITEMIDLIST, LPCITEMIDLIST)>& Compare) {
    std::vector<int> order;
    for (size_t r = 0; r < Rows.size(); ++r)
      if (!taken[r]) order.push_back(int(r));
    // Stable: a comparison that fails now and then costs a match, never the sort's bounds.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(Rows[size_t(a)], Rows[size_t(b)]) < 0; });
    for (size_t f = 0; f < Fresh.size(); ++f) {
      if (match[f] >= 0) continue;
      auto it = std::lower_bound(order.begin(), order.end(), Fresh[f],
                                 [&](int r, LPCITEMIDLIST p) { return Compare(Rows[size_t(r)], p) < 0; });
      for (; it != order.end() && Compare(Rows[size_t(*it)], Fresh[f]) == 0; ++it)
        if (!taken[size_t(*it)]) {
          take(f, *it);
          break;
        }
    }
  };
  // The same bytes are the same item, found without asking the folder: that is nearly every row.
  pass(CompareBytes);
  if (!more() || !FShellFolder) return match;
  // What is left is matched as the folder says: an identifier also carries facts that change
  // while the item stays (the last access time, which reading the file sets). Rows are paired by
  // name first, each pair confirmed by the folder (a few calls a row, where a sort takes dozens).
  IShellFolder* folder = FShellFolder.Get();
  auto byFolder = [folder](LPCITEMIDLIST A, LPCITEMIDLIST B) {
    const HRESULT hr = folder->CompareIDs(0, A, B);
    return SUCCEEDED(hr) ? CompareIdsOrder(hr) : CompareBytes(A, B);
  };
  std::unordered_multimap<std::string, int> byName;
  for (size_t r = 0; r < Rows.size(); ++r)
    if (!taken[r]) byName.emplace(FileNameOf(folder, Rows[r]), int(r));
  for (size_t f = 0; f < Fresh.size(); ++f) {
    if (match[f] >= 0) continue;
    auto [from, to] = byName.equal_range(FileNameOf(folder, Fresh[f]));
    for (auto it = from; it != to; ++it)
      if (!taken[size_t(it->second)] && byFolder(Rows[size_t(it->second)], Fresh[f]) == 0) {
        take(f, it->second);
        break;
      }
  }
  if (more()) pass(byFolder);
  return match;
}

std::vector<size_t> TSCCustomShellList::MatchRenamed(const std::vector<LPCITEMIDLIST>& Rows,
                                                     const std::vector<LPCITEMIDLIST>& Fresh,
                                                     std::vector<int>& Match) const {
  std::vector<size_t> renamed;
  if (!FShellFolder || std::find(Match.begin(), Match.end(), -1) == Match.end()) return renamed;
  // A rename keeps what the identifier says of the item besides its name: its kind, size and last
  // write. Only where exactly one row went and one item came with the same facts are they taken
  // for one item: a doubt leaves a removal and an addition.
  IShellFolder* folder = FShellFolder.Get();
  auto facts = [folder](LPCITEMIDLIST P, std::string& Key) {
    WIN32_FIND_DATAA fd{};
    if (FAILED(SHGetDataFromIDListA(folder, P, SHGDFIL_FINDDATA, &fd, sizeof fd))) return false;
    Key = std::to_string(fd.dwFileAttributes) + ":" + std::to_string(fd.nFileSizeHigh) + ":" +
          std::to_string(fd.nFileSizeLow) + ":" + std::to_string(fd.ftLastWriteTime.dwHighDateTime) + ":" +
          std::to_string(fd.ftLastWriteTime.dwLowDateTime);
    return true;
  };
  std::vector<bool> taken(Rows.size(), false);
  for (int m : Match)
    if (m >= 0) taken[size_t(m)] = true;
  struct TOnce {
    int Count = 0;
    size_t At = 0;
  };
  std::map<std::string, TOnce> gone, came;
  std::string key;
  for (size_t r = 0; r < Rows.size(); ++r)
    if (!taken[r] && facts(Rows[r], key)) gone[key] = {gone[key].Count + 1, r};
  if (gone.empty()) return renamed;
  for (size_t f = 0; f < Fresh.size(); ++f)
    if (Match[f] < 0 && facts(Fresh[f], key)) came[key] = {came[key].Count + 1, f};
  for (const auto& [k, c] : came) {
    auto g = gone.find(k);
    if (c.Count != 1 || g == gone.end() || g->second.Count != 1) continue;
    Match[c.At] = int(g->second.At);
    renamed.push_back(c.At);
  }
  return renamed;
}

void TSCCustomShellList::RefreshDiff() {
  if (!HandleAllocated() || !FShellFolder) return;
  if (FDragging || IsEditing()) {
    FRefreshPending = true;
    return;
  }
  TSCHourglass hourglass;
  BuildMaskNameSet();
  struct MaskSetEnd {
    TSCCustomShellList* L;
    ~MaskSetEnd() { L->FreeMaskNameSet(); }
  } maskSetEnd{this};
  std::vector<TListItem*> rows;
  std::vector<LPCITEMIDLIST> rowIds;
  for (int i = 0, n = FItems.GetCount(); i < n; ++i) {
    TListItem* item = FItems.GetItem(i);
    if (TSCShListData* d = GetItemData(item)) {
      rows.push_back(item);
      rowIds.push_back(d->GetRelIdList());
    }
  }
  std::vector<TSCPidl> fresh;
  try {
    SCEnumerate(FShellFolder.Get(), FHandle, EnumFlags(), [&](LPITEMIDLIST p) {
      TSCPidl hold(p);
      fresh.push_back(std::move(hold));
    });
  } catch (const EAbort&) {
    return;
  }
  std::vector<LPCITEMIDLIST> freshIds;
  freshIds.reserve(fresh.size());
  for (const TSCPidl& p : fresh) freshIds.push_back(p.Get());
  std::vector<int> match = MatchItems(rowIds, freshIds);
  std::vector<TListItem*> renamed;
  for (size_t f : MatchRenamed(rowIds, freshIds, match)) {
    // Renamed to a name the filter leaves out, the item goes.
    ULONG attr = 0;
    if (AcceptItem(freshIds[f], attr)) renamed.push_back(rows[size_t(match[f])]);
    else match[f] = -1;
  }
  std::vector<bool> stays(rows.size(), false);
  bool renewed = false;
  for (int m : match)
    if (m >= 0) stays[size_t(m)] = true;
  FItems.BeginUpdate();
  int allocBy = GetAllocBy();
  try {
    for (size_t r = 0; r < rows.size(); ++r)
      if (!stays[r]) rows[r]->Delete();
    // A row that stays takes its item's identifier of now, and with it the facts it carries;
    // the rows are drawn again once, at the end (one row's redraw looks for its row among all).
    for (size_t f = 0; f < fresh.size(); ++f) {
      if (match[f] < 0 || CompareBytes(rowIds[size_t(match[f])], freshIds[f]) == 0) continue;
      TListItem* item = rows[size_t(match[f])];
      GetItemData(item)->SetRelIdList(PidlClone(nullptr, freshIds[f]));
      item->StoreCaption(std::string());
      renewed = true;
    }
    const int added = int(std::count(match.begin(), match.end(), -1));
    SetAllocBy(std::max(added, 1));
    for (size_t f = 0; f < fresh.size(); ++f) {
      ULONG attr = 0;
      if (match[f] >= 0 || !AcceptItem(freshIds[f], attr)) continue;
      AddNewItem(PidlClone(nullptr, freshIds[f]), attr);
    }
  } catch (...) {
    SetAllocBy(allocBy);
    FItems.EndUpdate();
    throw;
  }
  SetAllocBy(256);
  FItems.EndUpdate();
  if (renewed) Invalidate();
  if (OnItemRenamed)
    for (TListItem* item : renamed) OnItemRenamed(this, item, GetItemData(item));
}

void TSCCustomShellList::AddNewItem(LPITEMIDLIST ItemPidl, ULONG Attributes) {
  auto data = std::make_unique<TSCShListData>(this, ItemPidl, Attributes);
  try {
    FPendingData = data.get();
    FItems.Add();
    FPendingData = nullptr;
    data.release();
  } catch (...) {
    FPendingData = nullptr;
    SCShowMessageFunc("Exception in AddNewShellItem");
    throw;
  }
}

void TSCCustomShellList::StartWatching() {
  FTimer->SetEnabled(false);
  if (FChangeThread) FChangeThread->RemoveAll();
  else FChangeThread = std::make_unique<TChangeHandlerThread>(GetHandle(), SC_CHANGE_NOTICE);
  int slot;
  const std::string path = PidlToPath(FFolderPidl.Get());
  FChangeThread->AddWatch(path, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, slot, false);
  // The tree's watch of whole drives misses a folder below the first level renamed or removed
  // on some systems; a watch of the parent's folder names sees it, and tells the tree.
  FParentSlot = -1;
  const std::string parent = ExtractFileDir(ExcludeTrailingPathDelimiter(path));
  if (FTree && !parent.empty() && !SameText(parent, ExcludeTrailingPathDelimiter(path)) &&
      !FChangeThread->AddWatch(parent, FILE_NOTIFY_CHANGE_DIR_NAME, FParentSlot, false))
    FParentSlot = -1;
}

void TSCCustomShellList::ChangeNotice(int Slot) {
  if (Slot == FParentSlot) {
    // Only the folder's neighbours or the folder itself changed: the tree's part.
    if (FTree) FTree->ChangeNotice();
    return;
  }
  // The tree's watch of whole drives misses changes in folders that existed when it began on
  // some systems: what this list sees in the folder it shows, the linked tree looks at too.
  if (FTree && !FSuppressNextNotice && !FDragging) FTree->ChangeNotice();
  SCRestartRefreshTimer(FTimer, Focused(), FSuppressNextNotice, FDragging, FRefreshPending);
}

void TSCCustomShellList::TimerFired(TObject*) {
  FTimer->SetEnabled(false);
  ++FFolderChangeGuard;
  try {
    FlushPendingChange(true);
  } catch (...) {
    --FFolderChangeGuard;
    throw;
  }
  --FFolderChangeGuard;
  // The tree may have moved to another folder meanwhile (the shown one went away): whichever
  // timer fires first, the list then shows the files of the folder the tree shows.
  if (FFolderStale) Refill();
  else RefreshDiff();
}

void TSCCustomShellList::FlushPendingChange(bool AlsoTree) {
  if (AlsoTree && FTree) FTree->FlushPendingChange();
  if (FTimer->GetEnabled()) TimerFired(FTimer);
}

void TSCCustomShellList::TreeChanged(TTreeNode* Node) {
  if (!FTree || !Node || GetComponentState().Contains(csLoading)) return;
  if (TSCShTreeData* data = FTree->GetNodeData(Node)) FFolderLocator->SetIdList(data->GetAbsIdList());
}

void TSCCustomShellList::FolderChanged(TObject*) {
  if (FFolderChangeGuard == 0) {
    ++FFolderChangeGuard;
    try {
      if (FTree) FTree->SelectIdList(FFolderLocator->GetAbsIdList());
      Refill();
    } catch (...) {
      --FFolderChangeGuard;
      throw;
    }
    --FFolderChangeGuard;
  } else {
    FFolderStale = true;
  }
  if (OnFolderChanged) OnFolderChanged(this);
}

// ---- opening ------------------------------------------------------------------------------------

void TSCCustomShellList::NavigateTo(LPCITEMIDLIST Pidl) {
  if (FOptions.Contains(ptsloDontChangeFolder)) return;
  TSCPidl keep(PidlClone(nullptr, Pidl));
  FItems.Clear();
  if (FTree) FTree->GetSelectedFolder()->SetIdList(keep.Get());
  // The tree may stop short of a folder it does not show (a hidden one, another drive's): the
  // list opens it all the same.
  if (PidlCompare(FFolderLocator->GetAbsIdList(), PidlIsEmpty(keep.Get()) ? nullptr : keep.Get()) != 0)
    FFolderLocator->SetIdList(keep.Get());
}

void TSCCustomShellList::GoUp(int Levels) {
  if (FOptions.Contains(ptsloDontChangeFolder)) return;
  if (FTree) return FTree->GoUp(Levels);
  if (PidlIsEmpty(FFolderPidl.Get())) return;
  TSCIdListArray items(FFolderPidl.Get());
  TSCPidl up(PidlClone(nullptr, items.GetPrefix(Levels)));
  FFolderLocator->SetIdList(up.Get());
}

void TSCCustomShellList::OpenItem(TListItem* Item) {
  FlushPendingChange(true);
  TSCShListData* data = GetItemData(Item);
  bool handled = false;
  if (!data) {
    if (OnDblClickOpen) OnDblClickOpen(this, handled);
    return;
  }
  TSCHourglass hourglass;
  SFGAOF attr = SFGAO_FOLDER;
  LPCITEMIDLIST rel = data->GetRelIdList();
  if (SUCCEEDED(FShellFolder->GetAttributesOf(1, &rel, &attr)) && (attr & SFGAO_FOLDER)) {
    TSCPidl abs(PidlConcat(nullptr, FFolderPidl.Get(), rel));
    return NavigateTo(abs.Get());
  }
  if (data->IsLink()) {
    TSCShellLinkInfo info;
    TSCPidl target;
    if (SUCCEEDED(ResolveShellLink(data->GetPath(), info, false)) &&
        (info.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SUCCEEDED(PathToPidl(info.Path, *target.Put())))
      return NavigateTo(target.Get());
  }
  if (OnDblClickOpen) OnDblClickOpen(this, handled);
  if (handled) return;
  TSCIntf<IContextMenu> cm;
  HMENU menu = nullptr;
  CheckShellResult(BuildContextMenu(FHandle, FShellFolder.Get(), 1, &rel, cm, menu, CMF_EXPLORE, SCFirstShellCommand));
  int def = MenuDefaultCommand(menu);
  DestroyMenu(menu);
  if (def >= int(SCFirstShellCommand))
    CheckCommandResult(InvokeMenuCommand(FHandle, cm.Get(), def - int(SCFirstShellCommand)));
}

std::vector<LPCITEMIDLIST> TSCCustomShellList::SelectedPidls() {
  std::vector<LPCITEMIDLIST> pidls;
  if (GetSelCount() == 1) {
    if (TSCShListData* d = GetSelectedData()) pidls.push_back(d->GetRelIdList());
    return pidls;
  }
  for (TListItem* i = GetNextItem(nullptr, LVNI_SELECTED); i; i = GetNextItem(i, LVNI_SELECTED))
    if (TSCShListData* d = GetItemData(i)) pidls.push_back(d->GetRelIdList());
  return pidls;
}

void TSCCustomShellList::OpenSelection() {
  FlushPendingChange(true);
  std::vector<LPCITEMIDLIST> pidls = SelectedPidls();
  if (pidls.size() > 1) {
    TSCIntf<IContextMenu> cm;
    HMENU menu = nullptr;
    CheckShellResult(BuildContextMenu(FHandle, FShellFolder.Get(), UINT(pidls.size()), pidls.data(), cm, menu,
                                      CMF_EXPLORE, SCFirstShellCommand));
    int def = MenuDefaultCommand(menu);
    DestroyMenu(menu);
    if (def >= int(SCFirstShellCommand))
    CheckCommandResult(InvokeMenuCommand(FHandle, cm.Get(), def - int(SCFirstShellCommand)));
    return;
  }
  if (TListItem* item = GetSelected()) OpenItem(item);
}

void TSCCustomShellList::SelectAll() {
  FItems.BeginUpdate();
  LVITEMA lv{};
  lv.stateMask = LVIS_SELECTED;
  lv.state = LVIS_SELECTED;
  SendMessageA(GetHandle(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&lv));
  FItems.EndUpdate();
}

HRESULT TSCCustomShellList::InvokeVerbOnSelection(const std::string& Verb) {
  std::vector<LPCITEMIDLIST> pidls = SelectedPidls();
  if (pidls.empty() || !FShellFolder) return E_FAIL;
  TSCIntf<IContextMenu> cm;
  HRESULT hr = FShellFolder->GetUIObjectOf(FHandle, UINT(pidls.size()), pidls.data(), IID_IContextMenu, nullptr,
                                           cm.PutVoid());
  if (FAILED(hr)) return hr;
  return InvokeMenuCommand(FHandle, cm.Get(), Verb);
}

void TSCCustomShellList::InvokeVerbOnFolder(const std::string& Verb) {
  TSCIntf<IContextMenu> cm;
  CheckShellResult(GetUIObjectOfAbsIdList(FFolderPidl.Get(), IID_IContextMenu, cm.PutVoid()));
  // Some shells offer Paste only on the folder's background menu.
  TSCIntf<IContextMenu> background;
  if (FindVerbOffset(cm.Get(), Verb) < 0 && FShellFolder &&
      SUCCEEDED(FShellFolder->CreateViewObject(FHandle, IID_IContextMenu, background.PutVoid())) && background)
    cm = std::move(background);
  CheckCommandResult(InvokeMenuCommand(FHandle, cm.Get(), Verb));
}

// ---- keys ---------------------------------------------------------------------------------------

void TSCCustomShellList::KeyPress(char& Key) {
  if (FOptions.Contains(ptsloDefaultKeyHandling) && !IsEditing() && !GetComponentState().Contains(csDesigning)) {
    if (Key == 8) {
      Key = 0;
      GoUp(1);
      return;
    }
    if (Key == 13) {
      Key = 0;
      OpenSelection();
      return;
    }
  }
  TSCCustomListView::KeyPress(Key);
}

void TSCCustomShellList::KeyDown(WORD& Key, TShiftState Shift) {
  TSCCustomListView::KeyDown(Key, Shift);
  if (!Key || !FOptions.Contains(ptsloDefaultKeyHandling) || IsEditing() ||
      GetComponentState().Contains(csDesigning))
    return;
  // Nothing selected: the key does nothing; a verb that fails says why.
  auto VerbOnSelection = [this](const char* Verb) {
    if (!SelectedPidls().empty()) CheckCommandResult(InvokeVerbOnSelection(Verb));
  };
  switch (SCDefaultKeyOf(ShortCut(Key, Shift))) {
    case dkSelectAll: SelectAll(); break;
    case dkRefresh: Refill(); break;
    case dkDelete: VerbOnSelection("delete"); break;
    case dkCopy: VerbOnSelection("copy"); break;
    case dkCut: VerbOnSelection("cut"); break;
    case dkPaste: InvokeVerbOnFolder("paste"); break;
    case dkRename:
      if (TListItem* f = GetItemFocused()) f->EditCaption();
      break;
    default: return;
  }
  Key = 0;
}

// ---- rename -------------------------------------------------------------------------------------

bool TSCCustomShellList::CanEdit(TListItem* Item) {
  TSCShListData* data = GetItemData(Item);
  if (!data) return TSCCustomListView::CanEdit(Item);
  return data->CanRename() && TSCCustomListView::CanEdit(Item) && !GetComponentState().Contains(csDesigning);
}

void TSCCustomShellList::Edit(const LVITEMA& Item) {
  TListItem* item = Item.iItem >= 0 ? FItems.GetItem(Item.iItem) : nullptr;
  TSCShListData* data = GetItemData(item);
  if (!data || !Item.pszText) {
    TSCCustomListView::Edit(Item);
    // What changed while the edit box was open shows now, also after a cancelled edit.
    RunPendingRefresh();
    return;
  }
  std::string text = Item.pszText;
  const std::string oldPath = data->GetPath();
  const std::string oldName = oldPath.empty() ? data->GetDisplayName() : ExtractFileName(oldPath);
  // Names the shell refuses without saying why never reach it.
  const std::string refusal = SCRenameRefusal(oldPath, text);
  HRESULT failure = S_OK;
  if (refusal.empty()) {
    TSCHourglass hourglass;
    FSuppressNextNotice = true;
    TSCPidl fresh;
    std::string held;
    failure = SCRenameItem(FHandle, FShellFolder.Get(), data->GetRelIdList(), oldPath, text, fresh, held);
    if (fresh) {
      data->SetRelIdList(fresh.Detach());
      item->StoreCaption(held);
      item->Update();
      if (held != oldName && OnItemRenamed) OnItemRenamed(this, item, data);
    } else {
      FSuppressNextNotice = false;  // no notice comes for a rename that did not happen
    }
  }
  RunPendingRefresh();
  if (OnEdited) OnEdited(this, item, text);
  // The user learns why the name stayed.
  SCCheckRename(refusal, failure, oldName, text);
}

void TSCCustomShellList::RunPendingRefresh() {
  if (!FRefreshPending) return;
  FRefreshPending = false;
  // The end of an edit is reported while the edit box is still there: the refresh comes once
  // it has gone.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(1);
  FTimer->SetEnabled(true);
}

// ---- context menu -------------------------------------------------------------------------------

void TSCCustomShellList::PopupAtFocus(POINT Point) {
  if (FOptions.Contains(ptsloContextMenus) && !GetComponentState().Contains(csDesigning) && !FDragging) {
    TListItem* f = GetItemFocused();
    RECT r = f ? f->DisplayRect(drIcon) : RECT{Point.x, Point.y, Point.x, Point.y};
    return ShowShellContextMenu(f && f->GetSelected() ? POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2} : Point);
  }
  TSCCustomListView::PopupAtFocus(Point);
}

void TSCCustomShellList::PopupAt(POINT Point) {
  if (FOptions.Contains(ptsloContextMenus) && !GetComponentState().Contains(csDesigning) && !FDragging)
    return ShowShellContextMenu(Point);
  TSCCustomListView::PopupAt(Point);
}

HRESULT TSCCustomShellList::ContextMenuOfSelection(TSCIntf<IContextMenu>& Menu, HMENU& Popup, UINT Flags) {
  std::vector<LPCITEMIDLIST> pidls = SelectedPidls();
  if (pidls.empty() || !FShellFolder) return E_FAIL;
  return BuildContextMenu(FHandle, FShellFolder.Get(), UINT(pidls.size()), pidls.data(), Menu, Popup, Flags,
                          SCFirstShellCommand);
}

void TSCCustomShellList::ShowShellContextMenu(POINT Point) {
  FPopupShown = true;
  TSCIntf<IContextMenu> cm;
  HMENU menu = nullptr;
  if (SelectedPidls().empty()) return;
  CheckShellResult(ContextMenuOfSelection(cm, menu, CMF_EXPLORE));
  UINT cmd = 0;
  try {
    cmd = FMenuHost.Track(GetHandle(), menu, cm.Get(), ClientToScreen(Point));
  } catch (...) {
    DestroyMenu(menu);
    throw;
  }
  DestroyMenu(menu);
  if (cmd >= SCFirstShellCommand) {
    CheckCommandResult(InvokeMenuCommand(GetHandle(), cm.Get(), int(cmd - SCFirstShellCommand)));
  } else if (cmd >= 1 && int(cmd) <= SCSendToMaxEntries) {
    if (auto data = MakeSelectionDataObject()) SCSendToEntry(data.Get(), int(cmd) - 1);
  }
}

TSCCustomDraw* TSCCustomShellList::CustomDrawDispatch(NMCUSTOMDRAW* Notification, LRESULT* Result) {
  OnCustomDraw = OnCustomDrawSh ? TSCLvCustomDrawEvent([this](TObject* s, TSCCustomDraw* d, TListItem* i) {
    OnCustomDrawSh(s, d, i, GetItemData(i));
  }) : nullptr;
  OnCustomDrawEx = OnCustomDrawShEx ? TSCLvCustomDrawEvent([this](TObject* s, TSCCustomDraw* d, TListItem* i) {
    OnCustomDrawShEx(s, d, i, GetItemData(i));
  }) : nullptr;
  return TSCCustomListView::CustomDrawDispatch(Notification, Result);
}

// ---- drag and drop ------------------------------------------------------------------------------

TSCIntf<TSCDataObject> TSCCustomShellList::MakeSelectionDataObject() {
  std::vector<LPCITEMIDLIST> pidls = SelectedPidls();
  if (pidls.empty()) return {};
  std::vector<std::string> names;
  for (LPCITEMIDLIST p : pidls) names.push_back(GetDisplayName(FShellFolder.Get(), p, 2));
  return SCCreate<TSCDataObject>(FFolderPidl.Get(), pidls, names);
}

void TSCCustomShellList::BeginDragItems(bool RightButton) {
  if (!FOptions.Contains(ptsloOleDrag)) return;
  auto data = MakeSelectionDataObject();
  if (!data) return;
  std::vector<LPCITEMIDLIST> pidls = SelectedPidls();
  SFGAOF attr = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  if (FAILED(FShellFolder->GetAttributesOf(UINT(pidls.size()), pidls.data(), &attr))) attr = 7;
  DWORD allowed = 7 & attr;
  auto source = SCCreate<TDropSource_shlvtv>(RightButton ? 1 : 0);
  FDragging = true;
  DWORD effect = 0;
  DoDragDrop(data.Get(), source.Get(), allowed, &effect);
  FDragging = false;
  if (FRefreshPending) {
    FRefreshPending = false;
    Refill();
  }
}

TSCIntf<IDropTarget> TSCCustomShellList::DropTargetAt(POINT ClientPoint, TListItem*& Item) {
  TSCIntf<IDropTarget> target;
  Item = GetItemAt(ClientPoint.x, ClientPoint.y);
  if (TSCShListData* d = GetItemData(Item)) {
    LPCITEMIDLIST rel = d->GetRelIdList();
    if (FAILED(FShellFolder->GetUIObjectOf(FHandle, 1, &rel, IID_IDropTarget, nullptr, target.PutVoid())))
      target.Reset();
    return target;
  }
  if (Item) return target;
  // Empty space is the folder itself; during this list's own drag only for the right button
  // (a copy; a move onto its own folder would do nothing).
  if (FDragging && !(FDropSite.GetKeyState() & MK_RBUTTON)) return target;
  if (FAILED(GetUIObjectOfAbsIdList(FFolderPidl.Get(), IID_IDropTarget, target.PutVoid()))) target.Reset();
  return target;
}

HRESULT TSCCustomShellList::DropDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) {
  FDropSite.Enter(DataObject, KeyState);
  return DropDragOver(KeyState, Point, Effect);
}

HRESULT TSCCustomShellList::DropDragOver(DWORD KeyState, POINT Point, DWORD& Effect) {
  POINT pt = ScreenToClient(Point);
  TListItem* item = nullptr;
  TSCIntf<IDropTarget> target = DropTargetAt(pt, item);
  DWORD effect = Effect;
  if (!item && target && FDragging) effect &= ~DWORD(DROPEFFECT_MOVE);
  // What the drop will do: an item without a drop target (a plain file) takes nothing.
  effect = FDropSite.Query(target.Get(), KeyState, Point, effect);
  TListItem* hilite = effect != DROPEFFECT_NONE && GetItemData(item) ? item : nullptr;
  if (hilite != FDragOverItem) {
    SetDropTarget(hilite);
    FDragOverItem = hilite;
    Update();
  }
  Effect = effect;
  FDropSite.Scroll(this, pt, Effect);
  return S_OK;
}

HRESULT TSCCustomShellList::DropDragLeave() {
  FDropSite.Leave();
  SetDropTarget(nullptr);
  FDragOverItem = nullptr;
  return S_OK;
}

HRESULT TSCCustomShellList::DropDrop(IDataObject* DataObject, DWORD KeyState, POINT Point, DWORD& Effect) {
  TListItem* item = nullptr;
  TSCIntf<IDropTarget> target = DropTargetAt(ScreenToClient(Point), item);
  if (!item && target && FDragging) Effect &= ~DWORD(DROPEFFECT_MOVE);
  HRESULT hr = FDropSite.Drop(target.Get(), DataObject, KeyState, Point, Effect);
  DropDragLeave();
  return hr;
}

// ---- messages -----------------------------------------------------------------------------------

void TSCCustomShellList::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case SC_CHANGE_NOTICE: return ChangeNotice(int(Message.WParam));
    case SC_DROP_RETRY: return FDropTarget.Retry(FHandle, this, WantsDrops());
    case WM_USER + 7: {
      // The shell asks its view's window for the explorer's browser; none without an explorer.
      Message.Result = 0;
      IUnknown* explorer = nullptr;
      if (SUCCEEDED(SHGetInstanceExplorer(&explorer)) && explorer) {
        IShellBrowser* browser = nullptr;
        if (SUCCEEDED(explorer->QueryInterface(IID_IShellBrowser, reinterpret_cast<void**>(&browser))))
          Message.Result = LRESULT(browser);
        explorer->Release();
      }
      return;
    }
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_MENUCHAR:
    case WM_MENUSELECT:
      TSCCustomListView::WndProc(Message);
      if (FMenuHost.Showing()) FMenuHost.MenuMessage(Message, this, OnPopupHint);
      return;
    case WM_LBUTTONDBLCLK:
      TSCCustomListView::WndProc(Message);
      OpenSelection();
      return;
    default: TSCCustomListView::WndProc(Message);
  }
}
