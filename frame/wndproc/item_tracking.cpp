/*
 * Turns mouse messages into hover, press and click on a frame's items. The window's record holds
 * the state between messages: hotItem and pressedItem are item indexes, with -1 for none, and must
 * stay in step with the hover and pressed flags on the items. TrackItems hit-tests the point,
 * moves that state and hands a completed click to ClickItem, which switches the page, calls a
 * handler or posts a system command. Every flag change is followed by a redraw of its item.
 */
#include "frame/wndproc/item_tracking.h"

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/item_redraw.h"

namespace pictavo {

namespace {

// The first visible item in list order wins, so a status text also hides later items it overlaps.
// PtInRect leaves out the right and bottom edges.
int HitItem(FrameRecord& record, int x, int y) {
  const POINT point{x, y};
  for (const FrameItem& item : record.items) {
    if (item.visible && PtInRect(&item.rect, point)) return item.kind == kStatusText ? -1 : item.index;
  }
  return -1;
}

// An index without an item changes nothing, so callers may pass one that has gone stale.
void SetFlag(HWND window, FrameRecord& record, int index, int32_t FrameItem::*flag, int value) {
  if (FrameItem* item = record.Item(index)) {
    item->*flag = value;
    RedrawItem(window, index);
  }
}

void MoveHover(HWND window, FrameRecord& record, int hit) {
  if (hit == record.hotItem) return;
  SetFlag(window, record, record.hotItem, &FrameItem::hover, 0);
  record.hotItem = hit;
  SetFlag(window, record, hit, &FrameItem::hover, 1);
}

void CallHandler(LONG_PTR address) {
  if (auto handler = reinterpret_cast<FrameEventHandler>(address)) handler(0, 0, 0);
}

// The caller has checked that the item exists. The handler runs before the page switch, and a tab
// without a child window only runs its handler.
void ClickPageTab(HWND window, FrameRecord& record, int index) {
  FrameItem* tab = record.Item(index);
  if (tab->clickHandler) {
    ReleaseCapture();
    tab->clickHandler(0, 0, 0);
  }
  // The handler may have changed the frame; look the record up again.
  FrameRecord* current = LookupRecord(window);
  if (!current) return;
  tab = current->Item(index);
  if (!tab || !tab->childWindow) return;
  for (FrameItem& item : current->items) {
    if (item.kind != kPageTab) continue;
    if (item.index == index) {
      item.selected = 1;
      RedrawItem(window, item.index);
      ShowPage(window, item.index);
    } else if (item.selected) {
      item.selected = 0;
      RedrawItem(window, item.index);
    }
  }
}

}  // namespace

bool TrackItems(HWND window, UINT message, int x, int y) {
  FrameRecord* record = LookupRecord(window);
  if (!record || record->itemCount() < 1) return false;
  const int hit = HitItem(*record, x, y);
  switch (message) {
    case WM_MOUSEMOVE:
      // Hover stays frozen while an item is pressed; button-up brings it up to date.
      if (record->pressedItem == -1) MoveHover(window, *record, hit);
      break;
    case WM_LBUTTONDOWN:
      if (hit != record->pressedItem) {
        SetFlag(window, *record, record->pressedItem, &FrameItem::pressed, 0);
        record->pressedItem = hit;
        SetFlag(window, *record, hit, &FrameItem::pressed, 1);
      }
      break;
    case WM_LBUTTONUP: {
      if (record->pressedItem == -1) break;
      // Pressing item 2 and releasing over item 3 clears the press on 2, leaves target at -1 and
      // moves the hover to 3 without a click.
      const int pressed = record->pressedItem;
      SetFlag(window, *record, pressed, &FrameItem::pressed, 0);
      const FrameItem* item = record->Item(pressed);
      // Clicking the page already shown does nothing.
      const int target = (hit == pressed && item && !item->selected) ? pressed : -1;
      record->pressedItem = -1;
      MoveHover(window, *record, hit);
      // Comes last because a handler may change the frame, after which record and item must not be
      // used.
      if (target != -1) ClickItem(window, target);
      break;
    }
    default:
      break;
  }
  return hit != -1;
}

void ClickItem(HWND window, int itemIndex) {
  FrameRecord* record = LookupRecord(window);
  FrameItem* item = record ? record->Item(itemIndex) : nullptr;
  if (!item) return;
  if (item->kind == kPageTab) {
    ClickPageTab(window, *record, itemIndex);
    return;
  }
  if (item->kind != kCaptionButton) return;
  switch (item->button) {
    case kCloseButton:
      // Posted, not sent, so the command runs after this mouse message has been handled.
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case kMinimizeButton:
      PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case kMaximizeButton:
      PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      break;
    case kRestoreButton:
      PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case kHelpButton:
      CallHandler(ReadProperty(window, frame_prop::kHelpClick));
      break;
    case kMainMenuButton:
      CallHandler(ReadProperty(window, frame_prop::kMainMenuClick));
      break;
    default:
      break;
  }
}

void ClearItemStates(HWND window) {
  FrameRecord* record = LookupRecord(window);
  if (!record || record->itemCount() < 1) return;
  if (record->pressedItem != -1) {
    const int pressed = record->pressedItem;
    if (FrameItem* item = record->Item(pressed)) {
      item->pressed = 0;
      // When the pressed item is also hot, both flags go in one redraw and the hover step below is
      // skipped.
      if (pressed == record->hotItem) {
        item->hover = 0;
        record->hotItem = -1;
      }
      RedrawItem(window, pressed);
    }
    record->pressedItem = -1;
  }
  if (record->hotItem != -1) {
    SetFlag(window, *record, record->hotItem, &FrameItem::hover, 0);
    record->hotItem = -1;
  }
}

}  // namespace pictavo
