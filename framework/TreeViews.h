// The tree view control of the common controls: nodes with text, images, overlay and data,
// expanding on demand, label editing, and the notifications as virtual hooks and events.
// Nodes exist while the window does; each node object is the item's lParam.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/ImgList.h"

// windowsx.h names these for windows; here they are the node methods.
#undef GetFirstChild
#undef GetNextSibling
#undef GetPrevSibling

class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
public:
  TTreeNode(TTreeNodes* Owner, TTreeNode* Parent);
  HTREEITEM GetItemId() const { return FItemId; }
  TTreeNodes* GetOwner() const { return FOwner; }
  TCustomTreeView* GetTreeView() const;
  TTreeNode* GetParent() const { return FParent; }
  int GetLevel() const;
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int Value);
  int GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int Value);
  bool GetCut() const;
  void SetCut(bool Value);
  bool GetHasChildren() const;
  void SetHasChildren(bool Value);
  bool GetExpanded() const;
  void SetExpanded(bool Value) { Value ? Expand(false) : Collapse(false); }
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool GetSelected() const;
  void SetSelected(bool Value);
  bool GetFocused() const { return GetSelected(); }
  bool GetDropTarget() const;
  void SetDropTarget(bool Value);
  void MakeVisible();
  // The item's rectangle in client coordinates (the text only, or the whole row).
  RECT DisplayRect(bool TextOnly) const;
  bool EditText();

  TTreeNode* GetFirstChild() const;
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  int GetCount() const;
  TTreeNode* GetItem(int Index) const;
  // The next node in the whole tree (depth first), nullptr after the last.
  TTreeNode* GetNext() const;
  bool HasAsParent(const TTreeNode* Node) const;
  void Delete();
  void DeleteChildren();
  // Sorts the children by Compare (negative, zero, positive), or by text without one.
  void CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& Compare);
  void AlphaSort();

private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  HWND Window() const;
  void SetState(UINT Mask, UINT State) const;
  TTreeNodes* FOwner;
  TTreeNode* FParent;
  HTREEITEM FItemId = nullptr;
  std::string FText;
  void* FData = nullptr;
  int FImageIndex = 0;
  int FSelectedIndex = 0;
  int FOverlayIndex = -1;
};

class TTreeNodes : public TPersistent {
public:
  explicit TTreeNodes(TCustomTreeView* Owner) : FOwner(Owner) {}
  TCustomTreeView* GetOwner() const { return FOwner; }
  TTreeNode* Add(TTreeNode* Sibling, const std::string& S);
  TTreeNode* AddChild(TTreeNode* Parent, const std::string& S);
  TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Data);
  void Clear();
  void Delete(TTreeNode* Node);
  TTreeNode* GetFirstNode() const;
  int GetCount() const { return FCount; }
  // The node of an item handle, nullptr for none.
  TTreeNode* GetNode(HTREEITEM Item) const;
  void BeginUpdate();
  void EndUpdate();

private:
  friend class TCustomTreeView;
  friend class TTreeNode;
  TCustomTreeView* FOwner;
  int FCount = 0;
  int FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVEditingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, std::string& S)>;
using TTVCompareEvent = std::function<void(TObject* Sender, TTreeNode* Node1, TTreeNode* Node2, int& Compare)>;

class TCustomTreeView : public TWinControl {
public:
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;
  TTreeNodes* GetItems() { return &FNodes; }
  TTreeNode* GetSelected() const;
  void SetSelected(TTreeNode* Node);
  TTreeNode* GetDropTarget() const;
  void SetDropTarget(TTreeNode* Node);
  TTreeNode* GetNodeAt(int X, int Y) const;
  TTreeNode* GetTopItem() const;
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value);
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool IsEditing() const;
  void FullExpand();
  void WndProc(TMessage& Message) override;

  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding;
  TTVChangedEvent OnExpanded;
  TTVChangedEvent OnDeletion;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVChangedEvent OnGetImageIndex;
  TTVChangedEvent OnGetSelectedIndex;
  TTVCompareEvent OnCompare;

protected:
  friend class TTreeNode;
  friend class TTreeNodes;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Change(TTreeNode* Node);
  virtual bool CanExpand(TTreeNode* Node);
  virtual void Expand(TTreeNode* Node);
  virtual bool CanEdit(TTreeNode* Node);
  // End of label editing with the new text (nullptr when cancelled).
  virtual void Edit(const TVITEMA& Item);
  virtual void Delete(TTreeNode* Node);
  virtual void GetImageIndex(TTreeNode* Node);
  virtual void GetSelectedIndex(TTreeNode* Node);
  // A drag starts on a node (left or right button); the base starts nothing.
  virtual void BeginDragNode(TTreeNode* Node, bool RightButton) {}
  // CN_NOTIFY; descendants call the base for what they do not handle.
  virtual void NotifyHandler(TMessage& Message);
  int CompareNodes(TTreeNode* A, TTreeNode* B);

  TTreeNodes FNodes{this};

private:
  void DeleteNodeObject(const NMTREEVIEWA& Info);
  void GetDispInfo(NMTVDISPINFOA& Info);
  TCustomImageList* FImages = nullptr;
  TChangeLink FImageLink;
  bool FReadOnly = false;
  bool FShowRoot = true;
  bool FHideSelection = true;
  bool FClearing = false;
};
