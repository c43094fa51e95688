/*
 * Turns a PDF into numbered page images by running a separate program and reading its line output,
 * and supplies the script and argument list of the Windows form. A render checks for a failed
 * start, then the time limit, then reads the output, then checks the exit status. The output
 * folder is shared state: a refusal clears page images by name, so ones left there by an earlier
 * run go too.
 */
#include "platform/pdf_renderer.h"

#include <cstdio>
#include <memory>

#include "base/log.h"
#include "base/process_runner.h"

namespace kestrowan::platform {

namespace fs = std::filesystem;

// Four digits is a minimum width: 7 gives page_0007.png, 12345 gives page_12345.png. The script's
// {0:D4} has to stay in step with it.
std::string pdfPageImageName(int page_number) {
  char name[32];
  std::snprintf(name, sizeof name, "page_%04d.png", page_number);
  return name;
}

void removePageImages(const fs::path& out_dir) {
  std::error_code ec;
  // A missing or unreadable folder ends the loop without an exception. Each removal has its own
  // error code, so one file that cannot be deleted does not stop the rest.
  for (fs::directory_iterator it(out_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("page_", 0) == 0 && it->path().extension() == ".png") {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);
    }
  }
}

PdfRenderRun ChildPdfRenderer::render(const fs::path& pdf, const fs::path& out_dir) {
  base::ProcessOptions options;
  options.argv = command_;
  options.argv.insert(options.argv.end(), {pdf.string(), out_dir.string()});
  options.timeout = time_limit_;
  options.memory_limit_bytes = memory_limit_;
  options.cpu_limit = std::chrono::duration_cast<std::chrono::seconds>(time_limit_);
  const base::ProcessResult result = base::runProcess(options);
  PdfRenderRun run;
  // Replaces any reason and error the child gave but keeps the output read so far, whose PAGE
  // lines may then name images just removed.
  auto refuse = [&](const char* reason, const std::string& error) {
    removePageImages(out_dir);
    run.reason = reason;
    run.error = error;
    run.output += "ERROR:" + error + "\n";
    return run;
  };
  // Nothing ran, so there are no pages to remove, and reason stays empty because the document was
  // not refused.
  if (!result.started()) {
    run.error = result.error;
    run.output = "ERROR:" + result.error + "\n";
    return run;
  }
  // Tested before the output is read, so a stopped run answers with the ERROR line alone.
  if (result.timed_out) return refuse(kPdfReasonTimedOut, "stopped at the time limit");
  for (size_t from = 0; from < result.out.size();) {
    size_t end = result.out.find('\n', from);
    // A last line without a newline still counts: end becomes the size, and from = size + 1 then
    // ends the loop.
    if (end == std::string::npos) end = result.out.size();
    const std::string line = result.out.substr(from, end - from);
    if (line.rfind("REASON:", 0) == 0) {
      run.reason = line.substr(7);
    } else {
      if (line.rfind("ERROR:", 0) == 0) run.error = line.substr(6);
      run.output += line + "\n";
    }
    from = end + 1;
  }
  if (result.exit_code != 0) {
    // A child that ran out of its memory is killed by its allocator, past any line of its own.
    return refuse(kPdfReasonTooLarge, result.term_signal ? "renderer ended by signal " + std::to_string(result.term_signal)
                                                         : "renderer ended with status " + std::to_string(result.exit_code));
  }
  // A child can refuse and still exit with 0. An ERROR without a REASON keeps the pages drawn
  // before it.
  if (!run.reason.empty()) removePageImages(out_dir);
  return run;
}

const std::string& windowsPageRenderScript() {
  // The writer is detached before it is disposed, which keeps the stream open, and Seek(0) rewinds
  // it for loading. AsTask is found by reflection to wait on WinRT calls, one overload for
  // operations with a result and one for plain actions. Index 0 becomes page_0001.png.
  static const std::string script = R"PS(param([string]$PdfPath, [string]$OutDir)
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
try {
  Add-Type -AssemblyName System.Runtime.WindowsRuntime
  $null = [Windows.Data.Pdf.PdfDocument, Windows.Data.Pdf, ContentType = WindowsRuntime]
  $null = [Windows.Storage.Streams.InMemoryRandomAccessStream, Windows.Storage.Streams, ContentType = WindowsRuntime]
  $null = [Windows.Storage.Streams.DataWriter, Windows.Storage.Streams, ContentType = WindowsRuntime]
  $asTask = ([System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {
      $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and
      $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1' })[0]
  function Await($op, [Type]$type) {
    $task = $asTask.MakeGenericMethod($type).Invoke($null, @($op))
    $task.Wait() | Out-Null
    $task.Result
  }
  $asAction = ([System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {
      $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and
      $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncAction' })[0]
  function AwaitAction($op) { $asAction.Invoke($null, @($op)).Wait() | Out-Null }

  $bytes = [System.IO.File]::ReadAllBytes($PdfPath)
  $stream = New-Object Windows.Storage.Streams.InMemoryRandomAccessStream
  $writer = New-Object Windows.Storage.Streams.DataWriter($stream)
  $writer.WriteBytes($bytes)
  $null = Await ($writer.StoreAsync()) ([UInt32])
  $null = $writer.DetachStream()
  $writer.Dispose()
  $stream.Seek(0)
  $doc = Await ([Windows.Data.Pdf.PdfDocument]::LoadFromStreamAsync($stream)) ([Windows.Data.Pdf.PdfDocument])
  Write-Output ("PAGECOUNT:" + $doc.PageCount)
  for ($i = 0; $i -lt $doc.PageCount; $i++) {
    $page = $doc.GetPage($i)
    $out = New-Object Windows.Storage.Streams.InMemoryRandomAccessStream
    AwaitAction ($page.RenderToStreamAsync($out))
    $file = Join-Path $OutDir ("page_{0:D4}.png" -f ($i + 1))
    $reader = $out.GetInputStreamAt(0)
    $net = [System.IO.WindowsRuntimeStreamExtensions]::AsStreamForRead($reader)
    $fs = [System.IO.File]::Create($file)
    $net.CopyTo($fs)
    $fs.Close()
    $net.Dispose()
    $out.Dispose()
    $page.Dispose()
    Write-Output ("PAGE:" + $file)
  }
  $stream.Dispose()
} catch {
  Write-Output ("ERROR:" + $_.Exception.Message)
  if ($_.Exception.InnerException) { Write-Output ("INNER:" + $_.Exception.InnerException.Message) }
}
)PS";
  return script;
}

// Arguments after the -File path go to the script, so PowerShell's own options must come before
// it.
std::vector<std::string> windowsPageRenderArgv(const fs::path& script, const fs::path& pdf, const fs::path& out_dir) {
  return {"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", script.string(),
          "-PdfPath",   pdf.string(), "-OutDir",          out_dir.string()};
}

}  // namespace kestrowan::platform
