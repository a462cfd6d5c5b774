#include "protocol/zorvrsvprot.h"

#include "text/textsort.h"

namespace tarvello::zorvrsvprot {

void TSZVMFileRec::AddMsg(int kind, std::string_view text) {
    Msgs.push_back(TMsg{kind, std::string(text)});
}

void TSZVRSVDiffs::Clear() {
    Year = 0;
    Quarter = 0;
    Items.clear();
    RSV2017.reset();
}

void TSZVRSVDiffs::SortByFIO() {
    // Byte order of windows-1251 texts is std::string's own order, a strict weak ordering, so
    // a stable sort gives what repeated neighbour swaps would.
    textsort::StableSortByText(
        Items, [](const TSZVRSVDiff& diff) -> std::string_view { return diff.FIO; });
}

void TPSVRSVGroup::SortByFIO() {
    textsort::StableSortByText(Items,
                               [](const TPSVRSVRow& row) -> std::string_view { return row.FIO; });
}

}  // namespace tarvello::zorvrsvprot
