/*
 * Works as a small state machine that returns property changes for its caller to apply. An
 * interlaced frame switches the filter on at once or, under a zero-copy decoder, asks for
 * copy-back first and leaves the filter to a later decoder report.
 */
#include "Deinterlacing.h"

namespace zentavi {

// bwdif with deint=interlaced leaves progressive frames as they are, so a stream that mixes
// both is safe; parity follows each frame's flag.
const char *const Deinterlacing::kFilter =
    "lavfi=[bwdif=mode=send_field:parity=auto:deint=interlaced]";
const char *const Deinterlacing::kZeroCopyHwdec = "auto-safe";
const char *const Deinterlacing::kCopyBackHwdec = "auto-copy-safe";

std::vector<PropertyChange> Deinterlacing::streamLoading() {
    std::vector<PropertyChange> changes;
    if (m_filterSet)
        changes.push_back({"vf", ""});
    if (m_hwdecChanged)
        changes.push_back({"hwdec", kZeroCopyHwdec});
    m_filterSet = false;
    m_hwdecChanged = false;
    m_stage = Stage::Off;
    return changes;
}

std::vector<PropertyChange> Deinterlacing::frameInterlaced(bool interlaced) {
    // A progressive report never switches back: filtered frames no longer carry the interlaced
    // flag.
    if (!interlaced || m_stage != Stage::Off)
        return {};
    if (isZeroCopy(m_decoder)) {
        m_stage = Stage::WaitingForCopyBack;
        m_hwdecChanged = true;
        return {{"hwdec", kCopyBackHwdec}};
    }
    m_stage = Stage::On;
    m_filterSet = true;
    return {{"vf", kFilter}};
}

std::vector<PropertyChange> Deinterlacing::decoderChanged(const std::string &hwdecCurrent) {
    m_decoder = hwdecCurrent;
    if (m_stage != Stage::WaitingForCopyBack || isZeroCopy(hwdecCurrent))
        return {};
    m_stage = Stage::On;
    m_filterSet = true;
    return {{"vf", kFilter}};
}

// "vaapi" is zero-copy; "vaapi-copy", "no" and an empty name (nothing reported yet) are not.
bool Deinterlacing::isZeroCopy(const std::string &hwdecCurrent) {
    return !hwdecCurrent.empty() && hwdecCurrent != "no" && !hwdecCurrent.ends_with("-copy");
}

} // namespace zentavi
