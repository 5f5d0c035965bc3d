/*
 * Runs the whole creation for the selected output: the editors write into its table report and PID
 * filter, the compilers turn these into device programs, and an optional tree shows the result.
 * The connection list is then built from the table reports of all outputs present, and the
 * programs are analysed if the error panel is open. The order matters, since each stage reads what
 * the one before wrote into the same streams. Failures are gathered in the result without stopping
 * the run. The run record holds pointers, which CreationRunOnSharedRecord aims at the global
 * images, so a run edits those in place.
 */
#include "construction/CreationRun.h"

#include "common/StreamHelpers.h"
#include "construction/DeviceProgramAnalysis.h"
#include "construction/DevicePrograms.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <algorithm>
#include <string>

namespace {

void Tell(const TCreationRun& run, int32_t progress)
{
    if (run.Progress)
        run.Progress(progress);
}

void Collect(TCreationRunResult& res, const TCompileResult& c)
{
    // Ok can only be turned off here, so one failed compile marks the whole run even if later ones
    // succeed.
    if (!c.Ok)
        res.Ok = false;
    res.Messages.insert(res.Messages.end(), c.Messages.begin(), c.Messages.end());
}

} // namespace

TEditorSteps EditorSteps(const TEditorInputs& inputs, TMemoryStream* ReportOne)
{
    // The inputs are copied into the returned call, so the caller's may go away. ReportOne is kept
    // as a bare pointer and must live as long as the call does.
    return [inputs, ReportOne](const TMemoryStream& o, TMemoryStream& t, TMemoryStream& f,
                               const TCreationProgressCall& progress) {
        TEditorsOutcome e;
        auto collect = [&e](const TEditorResult& r) {
            if (!r.Ok)
                e.Ok = false;
            e.Messages.insert(e.Messages.end(), r.Messages.begin(), r.Messages.end());
        };
        e.ParametersPanel = ApplyStreamParameters(o, t, inputs.UserDefinedParameters, inputs.ParameterCells);
        e.Pat = ApplyPATEditor(o, t, inputs.Pat);
        collect(e.Pat);
        e.Pmt = ApplyPMTEditor(o, t, f, inputs.Pmt);
        collect(e.Pmt);
        if (progress)
            progress(TCreationProgress::PatPmtApplied);
        e.Sdt = ApplySDTEditor(o, t, inputs.Sdt);
        collect(e.Sdt);
        e.Nit = ApplyNITEditor(o, t, inputs.Nit);
        collect(e.Nit);
        if (progress)
            progress(TCreationProgress::SdtNitApplied);
        // Without a ReportOne the edited report itself serves in its place.
        e.Es = ApplyESEditor(o, t, inputs.Es, ReportOne ? ReportOne : &t);
        collect(e.Es);
        return e;
    };
}

TCreationRunResult CreateTablesAndDevicePrograms(TCreationRun& Run)
{
    TCreationRunResult res;
    Tell(Run, TCreationProgress::Started);
    const int32_t n = Run.SelectedOutput;
    // Outputs are numbered 1 to 4, with entry 0 unused. A number out of range or a missing stream
    // skips the whole output stage; the connection list and the analysis below still run.
    if (n >= 1 && n <= 4 && Run.OutputTs[size_t(n)] && Run.TableReports[size_t(n)] && Run.PidFilters[size_t(n)]) {
        const TMemoryStream& o = *Run.OutputTs[size_t(n)];
        TMemoryStream& t = *Run.TableReports[size_t(n)];
        TMemoryStream& f = *Run.PidFilters[size_t(n)];
        if (Run.Editors) {
            TEditorsOutcome e = Run.Editors(o, t, f, Run.Progress);
            if (!e.Ok)
                res.Ok = false;
            res.ParametersPanel = e.ParametersPanel;
            res.Messages.insert(res.Messages.end(), e.Messages.begin(), e.Messages.end());
            // Moved last, since the panel text and the messages are read from e before it is
            // emptied.
            res.Editors = std::move(e);
        }
        // The filter passes and the compilers follow the editors because those may still change
        // both t and f.
        BuildPIDFilterProgram(t, f, true, false);
        BuildPIDFilterProgram(t, f, false, false, Run.PidFillProgress);
        BuildPIDFilterProgram(t, f, false, true);
        Collect(res, CompilePATProgram(t));
        Collect(res, CompilePMTPrograms(t));
        Collect(res, CompileSDTProgram(t));
        Collect(res, CompileNITProgram(t));
        Tell(Run, TCreationProgress::Compiled);

        if (Run.ComputedTsPanelVisible) {
            // A copy, in which controller type, output number and format are taken from the run
            // itself; whatever the caller set for these three is replaced.
            TComputedTreeSettings s = Run.TreeSettings;
            s.ControllerType = Run.ControllerType;
            s.SelectedOutput = n;
            s.MultiformatSelected = Run.MultiformatSelected;
            res.Tree = ShowComputedTSTree(t, s);
        }
        // The ASI images exist once, so they are built for output 1 of controller type 2 alone.
        // The selected format decides which of the two builders runs.
        if (n == 1 && Run.ControllerType == 2) {
            if (!Run.MultiformatSelected && Run.AsiPidFilter && Run.PsiInfo && Run.PsiPgm) {
                BuildAsiPidFilterProgram(t, *Run.AsiPidFilter);
                TAsiPsiBuild b = BuildAsiPsiProgram(t, *Run.PsiInfo, *Run.PsiPgm);
                res.AsiImagesBuilt = true;
                res.PsiConversionLines = b.Conversion.Lines;
                res.Messages.insert(res.Messages.end(), b.Messages.begin(), b.Messages.end());
                if (!b.Conversion.Ok) {
                    res.Ok = false;
                    res.Messages.push_back(b.Conversion.Lines.back());
                }
            } else if (Run.MultiformatSelected && Run.BuildAsi6PidFilterProgram) {
                Run.BuildAsi6PidFilterProgram(t, f);
                res.Asi6ProgramBuilt = true;
            }
        }
    }
    Tell(Run, TCreationProgress::OutputDone);

    if (Run.ConnectionList && Run.Scratch) {
        // The first report present gets an extra call with true before its normal one. If just
        // outputs 2 and 4 exist, output 2 is passed with true and then false, output 4 with false
        // only. The count from the extra call is not added up.
        bool first = true;
        for (int k = 1; k <= 4; ++k) {
            if (!Run.TableReports[size_t(k)])
                continue;
            if (first)
                BuildIPConnectionList(*Run.TableReports[size_t(k)], true, *Run.ConnectionList, *Run.Scratch);
            res.ConnectionsLeftOut +=
                BuildIPConnectionList(*Run.TableReports[size_t(k)], false, *Run.ConnectionList, *Run.Scratch);
            first = false;
        }
        if (res.ConnectionsLeftOut > 0)
            res.Messages.push_back(" IP Connection List is full: " + std::to_string(res.ConnectionsLeftOut) +
                                   " input streams not listed !");
    }

    if (Run.ErrorReportPanelVisible) {
        static const TMemoryStream Empty;
        // Controller type 2 is analysed on report 1 whatever output is selected. A missing report
        // or filter is replaced by an empty stream, as the analysis takes references.
        const int32_t a = Run.ControllerType == 2 ? 1 : n;
        const TMemoryStream* report = a >= 1 && a <= 4 ? Run.TableReports[size_t(a)] : nullptr;
        res.Analysis = AnalyzeDevicePrograms(Run.ControllerType, Run.DeviceType, report ? *report : Empty,
                                             Run.AsiPidFilter ? *Run.AsiPidFilter : Empty);
    }
    Tell(Run, TCreationProgress::Finished);
    return res;
}

TCreationRun CreationRunOnSharedRecord()
{
    TCreationRun run;
    run.SelectedOutput = SelectedOutput;
    run.ControllerType = ControllerType;
    run.MultiformatSelected = MultiformatSelected;
    for (size_t k = 1; k <= 4; ++k) {
        run.OutputTs[k] = &QZnet.OutputTsStream[k];
        run.TableReports[k] = &QZnet.TableReportStream[k];
        run.PidFilters[k] = &QZnet.PidFilterStream[k];
    }
    run.ConnectionList = &QZnet.ConnectionListStream;
    run.Scratch = &QZnet.ScratchStream;
    run.AsiPidFilter = &QZnet.AsiPidFilterStream;
    run.PsiInfo = &QZnet.PsiInfoStream;
    run.PsiPgm = &QZnet.PsiPgmStream;
    // The index comes from SafeSelectedOutput and not from the raw selection copied above.
    const TOutputRecord& r = OutputReadback[size_t(SafeSelectedOutput())];
    run.TreeSettings.NcoFrequency = r.NcoFrequency;
    run.TreeSettings.PllFrequency = r.PllFrequency;
    run.TreeSettings.Flags = r.Flags;
    run.TreeSettings.PcrCorrector = r.PcrCorrector;
    return run;
}

void ClearAsiImages(TMemoryStream& AsiPidFilter, TMemoryStream& PsiPgm)
{
    // The two images are cleared differently: the filter to zeros, the PSI program to end marks in
    // every byte.
    ZeroStream(AsiPidFilter);
    std::fill(PsiPgm.Bytes().begin(), PsiPgm.Bytes().end(), TPsiPgmImage::EndMark);
}

// Returns the parameters panel text, which stays empty when n is not 1 to 4.
AnsiString ClearPsiEditor(int32_t n, int32_t controllerType)
{
    AnsiString panel;
    if (n >= 1 && n <= 4) {
        TMemoryStream& report = QZnet.TableReportStream[size_t(n)];
        InitTableReport(report, n);
        // Follows the init, which would otherwise wipe the parameters just applied.
        panel = ApplyStreamParameters(QZnet.OutputTsStream[size_t(n)], report, false, {});
        for (int i = 1; i <= InserterCount; ++i) {
            TInserterEntry& e = PsiInserters[size_t(n)][size_t(i)];
            e.Enabled = true;
            // Inserters 1 to 3 are set to be reprogrammed and those from 4 on to load a user
            // program; no inserter gets both.
            e.Reprogram = i <= 3;
            e.LoadUserPgm = i > 3;
        }
    }
    // Depends on the controller type alone, so the ASI images are cleared even when n is out of
    // range.
    if (controllerType == 2)
        ClearAsiImages(QZnet.AsiPidFilterStream, QZnet.PsiPgmStream);
    return panel;
}
