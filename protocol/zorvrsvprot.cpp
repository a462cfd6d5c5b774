#include "protocol/zorvrsvprot.h"

#include <algorithm>

namespace tarvello::zorvrsvprot {

void TSZVMFileRec::AddMsg(int kind, std::string_view text) {
    Msgs.push_back(TMsg{kind, std::string(text)});
}

void TSZVRSVDiffs::Clear() {
    Year = 0;
    Quarter = 0;
    Items.clear();
}

void TSZVRSVDiffs::SortByFIO() {
    // Byte order of windows-1251 texts is std::string's own order, a strict weak ordering, so
    // a stable sort gives what repeated neighbour swaps would.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TSZVRSVDiff& a, const TSZVRSVDiff& b) { return a.FIO < b.FIO; });
}

}  // namespace tarvello::zorvrsvprot
