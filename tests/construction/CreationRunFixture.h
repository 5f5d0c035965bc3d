#pragma once
// The table creation run of one output on streams of a test's own, taken by
// the road the window's Create buttons take: CreateTablesAndDevicePrograms
// with the editors' part made by EditorSteps (controller type 0, no
// connection list, no panels).
#include "construction/CreationRun.h"

namespace runfix {

// Output n's run over the output TS report Output, the table report Report and
// the PID filter program PidFilter. ReportOne as in EditorSteps (null: Report).
inline TCreationRunResult CreateTables(const TMemoryStream& Output, TMemoryStream& Report, TMemoryStream& PidFilter,
                                       const TEditorInputs& Inputs, TMemoryStream* ReportOne = nullptr, int n = 1)
{
    TMemoryStream output = Output; // the run reads it only
    TCreationRun run;
    run.SelectedOutput = n;
    run.OutputTs[static_cast<size_t>(n)] = &output;
    run.TableReports[static_cast<size_t>(n)] = &Report;
    run.PidFilters[static_cast<size_t>(n)] = &PidFilter;
    run.Editors = EditorSteps(Inputs, ReportOne);
    return CreateTablesAndDevicePrograms(run);
}

} // namespace runfix
