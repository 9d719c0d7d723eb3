// Common controls: track bar, status bar and page control.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

// A slider over a range of integers; OnChange fires whenever the position moves.
class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* AOwner);
  int GetMin() const { return FMin; }
  void SetMin(int Value) { SetParams(FPosition, Value, FMax); }
  int GetMax() const { return FMax; }
  void SetMax(int Value) { SetParams(FPosition, FMin, Value); }
  int GetPosition();
  void SetPosition(int Value) { SetParams(Value, FMin, FMax); }
  int GetFrequency() const { return FFrequency; }
  void SetFrequency(int Value);
  int GetLineSize() const { return FLineSize; }
  void SetLineSize(int Value);
  int GetPageSize() const { return FPageSize; }
  void SetPageSize(int Value);
  int GetSelStart() const { return FSelStart; }
  void SetSelStart(int Value);
  int GetSelEnd() const { return FSelEnd; }
  void SetSelEnd(int Value);
  TTrackBarOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  TTickMark GetTickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  TTickStyle GetTickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);
  void WndProc(TMessage& Message) override;
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Changed();

private:
  void SetParams(int APosition, int AMin, int AMax);
  void UpdateSelection();

  int FMin = 0, FMax = 10, FPosition = 0;
  int FFrequency = 1, FLineSize = 1, FPageSize = 2;
  int FSelStart = 0, FSelEnd = 0;
  TTrackBarOrientation FOrientation = trHorizontal;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
};

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
class TStatusBar;

// One part of a status bar.
class TStatusPanel : public TPersistent {
public:
  explicit TStatusPanel(TStatusBar* Owner) : FOwner(Owner) {}
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelBevel GetBevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  int GetIndex() const;

private:
  TStatusBar* FOwner;
  std::string FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
};

// The panels of a status bar.
class TStatusPanels {
public:
  explicit TStatusPanels(TStatusBar* Owner) : FOwner(Owner) {}
  TStatusPanel* Add();
  void Clear();
  void Delete(int Index);
  int GetCount() const { return int(FItems.size()); }
  TStatusPanel* GetItem(int Index) const;
  TStatusPanel* operator[](int Index) const { return GetItem(Index); }
  int IndexOf(const TStatusPanel* Panel) const;

private:
  TStatusBar* FOwner;
  std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// A bar of text panels at the bottom of its parent; SimplePanel shows one text over all.
class TStatusBar : public TWinControl {
public:
  explicit TStatusBar(TComponent* AOwner);
  TStatusPanels* GetPanels() { return &FPanels; }
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::string& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  // Sends the panels to the window (the panels call it when they change).
  void UpdatePanels();
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

private:
  TStatusPanels FPanels{this};
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
};

class TPageControl;
using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// One page of a page control: a plain window holding the page's controls, shown while its tab is
// selected. Its caption is the tab's text.
class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* GetPageControl() const { return FPageControl; }
  // Moves the page into a page control (as its last page) or out of it (nullptr).
  void SetPageControl(TPageControl* Value);
  int GetPageIndex() const;
  void SetPageIndex(int Value);
  bool GetTabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  // The page's position among the visible tabs, -1 while its tab is hidden.
  int GetTabIndex() const;
  void WndProc(TMessage& Message) override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

// Tabs over a set of pages, one page shown at a time. Ctrl+Tab and Ctrl+Shift+Tab turn the pages.
class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int GetPageCount() const { return int(FPages.size()); }
  TTabSheet* GetPage(int Index) const;
  TTabSheet* GetActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Page);
  int GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }
  void SetActivePageIndex(int Index);
  // The page after (or before) Current whose tab shows, wrapping around; nullptr if none.
  TTabSheet* FindNextPage(TTabSheet* Current, bool GoForward) const;
  // Turns to the next page as the user would: asks OnChanging, then tells OnChange.
  void SelectNextPage(bool GoForward);
  void WndProc(TMessage& Message) override;

  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void AdjustClientRect(RECT& Rect) override;
  void AlignControls(TControl* AControl, RECT& Rect) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void MovePage(TTabSheet* Page, int Index);
  // Rewrites the tabs from the pages and selects the active one.
  void UpdateTabs();
  // Shows Page and hides the others; focus on a hidden page moves to the tabs.
  void ShowPage(TTabSheet* Page);
  TTabSheet* PageOfTab(int TabIndex) const;
  bool CanChange();
  void Change();

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};
