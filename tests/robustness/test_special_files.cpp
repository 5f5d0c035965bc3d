// Paths the file dialogs can hand over that name no regular file: a named pipe
// and a folder. Each loader refuses them at once and keeps what it held.
#include "fixtures/ReportBuilder.h"
#include "Mutator.h"

#include "analysis/SourceReportFiles.h"
#include "common/IniFile.h"
#include "construction/PsiInserter.h"

#include <sys/stat.h>

TEST(SpecialFiles, NamedPipesAndFoldersAreRefusedWithoutWaiting)
{
    fuzz::TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.path.string();
    fuzz::Watchdog dog(std::chrono::seconds(10));
    const TMemoryStream current = srcfix::MakeSourceReport({srcfix::SimpleIpReport()});
    int i = 0;
    for (const std::string& path : {pipe, folder}) {
        SCOPED_TRACE(path);
        dog.Case("psi program " + path, i++);
        TMemoryStream program(256);
        EXPECT_EQ(LoadPsiProgramFile(path, 1, program), -1);
        EXPECT_EQ(program.Size(), 256);

        dog.Case("report file " + path, i++);
        TMemoryStream source = current;
        EXPECT_FALSE(LoadSourceReportFile(source, path, "x.srp").Ok);
        TMemoryStream work;
        EXPECT_FALSE(AddReportFileToSource(source, work, path, "x.srp").Ok);
        EXPECT_EQ(source.Bytes(), current.Bytes());

        dog.Case("stream " + path, i++);
        TMemoryStream s(10);
        std::string error;
        EXPECT_FALSE(s.LoadFromFile(path, 1 << 20, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s.Size(), 10);

        dog.Case("ini " + path, i++);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("General", "Language", "default"), "default");
        ini.WriteString("General", "Language", "English");
        EXPECT_FALSE(ini.UpdateFile(&error)); // what could not be read is never overwritten
    }
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
