// ISignalAnalysisView: what the search engine hands one loaded analysis to
// (the signal-analysis display) before it asks the graphic manager to show
// it.
#pragma once

class evSearchResultAnalysis;

class ISignalAnalysisView {
public:
    virtual ~ISignalAnalysisView() = default;
    virtual void SetResult(const evSearchResultAnalysis& result) = 0;
};
