/*
 * Turns clicks on a category page into fetches on worker threads and brings their results back to
 * the UI thread. A handler first changes the shared context and empties what has gone stale, then
 * starts a worker with the generation it was given. The worker fetches and parses, then posts a UI
 * task that checks the stop mark and the generation, and finds the page again by its window before
 * it touches a control. The workers hold the services and shared state by shared pointer and never
 * capture the browser itself.
 */
#include "app/browse/category_browser.h"

#include <type_traits>
#include <vector>

#include "app/browse/list_page_parser.h"
#include "app/browse/set_page_parser.h"
#include "app/pages/category_page.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"

namespace pictavo {
namespace {

std::string PageMessage(int pageNumber) {
  return WideToGbk(L"提示：当前为第") + std::to_string(pageNumber) + WideToGbk(L"页！");
}

// The header declares the handle type without windows.h. Without STRICT, windows.h makes HWND a
// plain void pointer, and the build stops here instead of mixing the two.
static_assert(std::is_same_v<PageWindow, HWND>, "the active page holds windows as windows.h types them");

void FillSetList(CategoryPage& page, const std::vector<ListedSet>& listed) {
  std::vector<CategoryPage::SetListEntry> sets;
  sets.reserve(listed.size());
  for (const ListedSet& set : listed) sets.push_back({set.title, set.address});
  page.SetListedSets(std::move(sets));
}

void FillPictureList(CategoryPage& page, const std::vector<std::string>& pictures) {
  std::vector<std::wstring> addresses;
  addresses.reserve(pictures.size());
  for (const std::string& picture : pictures) addresses.push_back(GbkToWide(picture));
  page.SetPictures(addresses);
}

}  // namespace

std::string FetchFailedMessage() { return WideToGbk(L"提示：获取失败！"); }
std::string CannotStartMessage() { return WideToGbk(L"提示：无法启动获取，请稍后再试！"); }

// Members are set up in the order they are declared, so services_ must stay declared before
// workers_, whose initializer reads startThread through it.
CategoryBrowser::CategoryBrowser(BrowserServices services, std::shared_ptr<ActivePage> activePage)
    : services_(std::make_shared<const BrowserServices>(std::move(services))),
      activePage_(std::move(activePage)),
      previewGenerations_(std::make_shared<std::map<PageWindow, std::uint64_t>>()),
      workers_(services_->startThread) {}

void CategoryBrowser::SetStatus(const std::string& text) const {
  if (services_->setStatus) services_->setStatus(text);
}

void CategoryBrowser::ShowPageNumber(int pageNumber) { SetStatus(PageMessage(pageNumber)); }

bool CategoryBrowser::Stop(std::chrono::milliseconds wait) { return workers_.Stop(wait); }

// Does nothing when the window no longer belongs to a page. Call it on the UI thread, as it
// changes controls and the preview map.
void CategoryBrowser::ClearOpenSet(PageWindow shown) {
  CategoryPage* page = CategoryPage::FromWindow(shown);
  if (!page) return;
  page->SetPictures({});
  ++(*previewGenerations_)[shown];  // a preview still on its way finds nothing to fill
  page->ShowPreview({});
}

void CategoryBrowser::OnFetch(CategoryPage& page) {
  // Read before StartListing, which overwrites the window with the new page's.
  const PageWindow before = activePage_->Get().pageWindow;
  const auto generation = activePage_->StartListing(page.Window(), page.BaseAddress());
  // The open set went with the listing: no page may still show its pictures.
  ClearOpenSet(before);
  // The pressed page may differ from the one listed before, so both are emptied. When they are the
  // same, the second call only repeats the first.
  ClearOpenSet(page.Window());
  page.EnablePreviousPage(false);
  if (!StartListWorker(generation, page.BaseAddress(), page.Window())) {
    SetStatus(CannotStartMessage());
    return;
  }
  ShowPageNumber(1);
}

void CategoryBrowser::OnNextPage(CategoryPage& page) {
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  if (!activePage_->MovePage(+1, &number, &address, &generation)) return;  // nothing listed yet
  // The list belongs to the page last fetched from, which need not be the page whose button was
  // pressed, so the window comes from the context.
  ClearOpenSet(activePage_->Get().pageWindow);
  if (!StartListWorker(generation, address, activePage_->Get().pageWindow)) {
    // Moving back restores the number and address: from page 3, a refused start goes 3, 4, 3. The
    // move back raises the generation once more, and the pictures stay cleared.
    activePage_->MovePage(-1, &number, &address, &generation);  // still on the page it was on
    SetStatus(CannotStartMessage());
    return;
  }
  page.EnablePreviousPage(true);
  ShowPageNumber(number);
}

void CategoryBrowser::OnPreviousPage(CategoryPage& page) {
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  if (!activePage_->MovePage(-1, &number, &address, &generation)) {
    // Already at page 1 (the listing was restarted from another page): nothing to go back to.
    if (activePage_->Get().pageNumber == 1) page.EnablePreviousPage(false);
    return;
  }
  ClearOpenSet(activePage_->Get().pageWindow);
  if (!StartListWorker(generation, address, activePage_->Get().pageWindow)) {
    activePage_->MovePage(+1, &number, &address, &generation);
    SetStatus(CannotStartMessage());
    return;
  }
  // After a move from page 2 to page 1 there is nothing further back.
  if (number == 1) page.EnablePreviousPage(false);
  ShowPageNumber(number);
}

// Returns false only when no worker was started. A failed fetch is reported later, by the posted
// task, so callers undo their page move just for a refused start.
bool CategoryBrowser::StartListWorker(std::uint64_t generation, std::string address, PageWindow listed) {
  return workers_.Start([services = services_, active = activePage_, generation, address = std::move(address),
                         listed](std::shared_ptr<const StopMark> stop) {
    std::optional<std::vector<ListedSet>> rows;
    try {
      std::optional<std::string> page = services->fetchText ? services->fetchText(address) : std::nullopt;
      if (page) rows = ParseListPage(*page, services->origin);
    } catch (const std::exception&) {
      rows.reset();  // out of memory on a hostile page: a failed fetch like any other
    }
    if (stop->Raised()) return;  // the program is leaving: nothing is shown any more
    PostUiTask([services, active, stop, generation, listed, rows = std::move(rows)] {
      // The stop mark is tested again because it can be raised between posting the task and
      // running it. The generation is tested here, on the UI thread, where the clicks that raise
      // it are handled.
      if (stop->Raised() || !active->IsCurrentListing(generation)) return;
      CategoryPage* page = CategoryPage::FromWindow(listed);
      if (!page) return;
      // A failed fetch empties the list too, so the rows of the earlier page do not stay under the
      // new page number.
      FillSetList(*page, rows ? *rows : std::vector<ListedSet>());
      if (!rows && services->setStatus) services->setStatus(FetchFailedMessage());
    });
  });
}

void CategoryBrowser::OnSetRowFocused(CategoryPage&) {
  const ActivePageSnapshot active = activePage_->Get();
  if (active.pageNumber < 1) return;  // before the first "获取" there is no context
  const CategoryPage* listed = CategoryPage::FromWindow(active.pageWindow);
  // With no page or no selected row the set is null, and a view with an empty title and address is
  // still started, which replaces the set that was open.
  const CategoryPage::SetListEntry* set = listed ? listed->SelectedListedSet() : nullptr;
  const std::string title = set ? set->title : std::string();
  const std::string address = set ? set->address : std::string();
  // The pictures of the set that was open go at once: until this set's page arrives, the
  // list shows nothing that a download could take for this set's.
  const auto generation = activePage_->StartSetView(active.pageWindow, title, address);
  if (active.openSet && active.openSet->pageWindow != active.pageWindow) ClearOpenSet(active.openSet->pageWindow);
  ClearOpenSet(active.pageWindow);
  const bool started = workers_.Start([services = services_, active = activePage_, generation, address,
                                       listedWindow = active.pageWindow](std::shared_ptr<const StopMark> stop) {
    std::optional<std::vector<std::string>> pictures;
    try {
      std::optional<std::string> page;
      if (address.empty()) {
        // An empty address skips the fetch but still gives the parser a text. The view then ends
        // as arrived, not as failed.
        page = std::string();
      } else if (services->fetchText) {
        page = services->fetchText(address);
      }
      if (page) pictures = ParsePictureAddresses(*page);
    } catch (const std::exception&) {
      pictures.reset();
    }
    if (stop->Raised()) return;
    PostUiTask([services, active, stop, generation, listedWindow, pictures = std::move(pictures)] {
      // Checks the generation and stores the pictures in one locked step, before the list shows
      // them. The captured value is const in this lambda, so FinishSetView receives a copy and the
      // lines below can still use it.
      if (stop->Raised() || !active->FinishSetView(generation, pictures)) return;
      CategoryPage* page = CategoryPage::FromWindow(listedWindow);
      if (!page) return;
      FillPictureList(*page, pictures ? *pictures : std::vector<std::string>());
      if (!services->setStatus) return;
      if (!pictures) {
        services->setStatus(FetchFailedMessage());
        return;
      }
      services->setStatus(WideToGbk(L"提示：获取到") + std::to_string(pictures->size()) + WideToGbk(L"张照片！"));
    });
  });
  if (!started) {
    // No worker will answer this view, so it is marked failed here. Otherwise the open set would
    // stay in the loading state.
    activePage_->FinishSetView(generation, std::nullopt);
    SetStatus(CannotStartMessage());
  }
}

void CategoryBrowser::OnPictureSelected(CategoryPage& page) {
  const std::string address = WideToGbk(page.SelectedPicture().value_or(std::wstring()));
  const PageWindow shown = page.Window();
  // Raised before the empty check, so that losing the selection also makes an earlier preview
  // stale. A page's counter starts at 0 in the map, which makes its first selection number 1.
  const std::uint64_t generation = ++(*previewGenerations_)[shown];
  if (address.empty()) {
    page.ShowPreview({});
    return;
  }
  // The picture loads on a worker so the window keeps answering; the last selection on
  // this page wins.
  const bool started = workers_.Start([services = services_, latest = previewGenerations_, generation, address,
                                       shown](std::shared_ptr<const StopMark> stop) {
    std::optional<Bytes> bytes;
    try {
      bytes = services->fetchBytes ? services->fetchBytes(address) : std::nullopt;
    } catch (const std::exception&) {
      bytes.reset();
    }
    if (stop->Raised()) return;
    PostUiTask([latest, stop, generation, shown, bytes = std::move(bytes)] {
      // The worker only carries the pointer to the map. Its entries are read here, on the UI
      // thread, so the map needs no lock.
      if (stop->Raised() || (*latest)[shown] != generation) return;
      CategoryPage* page = CategoryPage::FromWindow(shown);
      if (!page) return;
      if (bytes) {
        page->ShowPreview(*bytes);
      } else {
        // A failed preview clears the picture and leaves the status line as it was.
        page->ShowPreview({});
      }
    });
  });
  if (!started) SetStatus(CannotStartMessage());
}

}  // namespace pictavo
