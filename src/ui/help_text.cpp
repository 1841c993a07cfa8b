/*
 * Builds one HTML page that serves both the main window's help and the conversion report's help.
 * Two fixed blocks of text frame a list of extensions that is generated from the extension table,
 * so a new table entry shows up in the help without an edit here. The pieces are fragments rather
 * than complete documents: a tag opened in one is closed in a later one, so they must be joined in
 * the order helpBook uses. Callers pick their place by context number, which helpBook ties to an
 * anchor name inside the page.
 */
#include "ui/help_text.h"

#include <string>

#include "core/extensions.h"

namespace ui {

namespace {

// The opening piece: it starts the html and body elements but does not close them, because the
// extension list and the report part follow in the same body. The anchor "main" is the name
// helpBook gives for kHelpMainWindow, so the two must change together. Being a raw string, it may
// hold quotes and line breaks as they are and ends only at the HTML delimiter. Figures in the
// prose, such as the 32 channels or the 255 patterns, are plain text: when such a limit changes in
// the code, the wording has to be changed by hand.
const char* const kHtml = R"HTML(<html><head><title>TOLVAN File Converter Help</title></head>
<body>
<h2><a name="main">TOLVAN File Converter</a></h2>
<p>The converter turns a Standard MIDI File (format 1) into an Extended Module (XM) that any
tracker can play. It synthesises nothing: every instrument of the module is copied from an XI
instrument file that you assign to a General MIDI program in the patch map below.</p>

<h3>Converting a file</h3>
<p><b>1.</b> Type the path of the MIDI file into <b>MIDI File to Convert</b>, or press
<b>browse</b>.</p>
<p><b>2.</b> Press <b>CONVERT</b> (or Enter). A picture shows while the file is read and
converted; the status bar shows each stage and how far it has come.</p>
<p><b>3.</b> The conversion report appears. Press <b>SAVE</b> to write the module, or
<b>Cancel</b>. An instrument file that is missing or not valid is listed in the report, and SAVE
then says which one and keeps the report open.</p>
<p>The module is written beside the MIDI file, with the same name and the extension
<tt>.XM</tt>; an existing file of that name is replaced.</p>

<h3>Settings</h3>
<dl>
<dt><b>Channels</b></dt>
<dd>The number of XM channels of the module. <b>Auto</b> works out, for every file, the smallest
even number of channels that plays all of its notes, at most 32: a song that needs more loses
the notes that find no free channel (the report counts them under <b>Lost Notes</b>).</dd>
<dt><b>Events</b></dt>
<dd>Which MIDI events are carried into the module: pan, pitch wheel, main volume, expression,
tempo changes and modulation (vibrato).</dd>
<dt><b>Channel Allocation</b></dt>
<dd>Choose a MIDI channel under <b>Channel no.</b>; the 32 boxes show which XM channels its notes
may use. The rows are labelled 0, 10 and 20 and count the boxes from 0, while trackers number
their channels from 1: the first box of the row labelled 0 is the tracker's channel 1, the first
box of the row labelled 10 its channel 11. Clear boxes to keep a MIDI channel out of some XM
channels.</dd>
<dt><b>Quantization</b></dt>
<dd>One pattern row is 1/64, 1/32, 1/16 or 1/8 of a whole note. Event times are rounded
<b>Down</b> to a row or to the <b>Nearest</b> row. A coarser value makes a shorter module; a file
that needs more than 255 patterns must be converted with a coarser value.</dd>
<dt><b>Optimizations</b></dt>
<dd><b>Patterns</b> stores identical patterns once. <b>Drums</b> leaves out the drum samples
that no note plays.</dd>
</dl>

<h3>The patch map</h3>
<p>Choose a General MIDI <b>Program</b> (0 to 127) and give it a <b>Name</b> and an <b>XI
Instrument file</b>. <b>Drum ch.</b> names the MIDI channel that carries the drums
(<b>--</b> for none) and <b>XI file</b> the instrument whose key map holds the drum kit.
Changes take effect at once for conversions, but are kept only when you press <b>Save</b>; on
<b>EXIT</b> with unsaved changes the program asks whether to save them. <b>Save</b> writes the patch map to a patch file (<tt>.mxp</tt>);
saved under a new name, it takes the tick rate and further drum kit parts that
<tt>tolvan-sf2xi</tt> wrote into the old one along. <b>Load</b> reads one. The name of the current patch file is shown in the caption of the patch
map and remembered for the next start.</p>
<p><b>Load</b> also takes a SoundFont bank (<tt>.sf2</tt>, <tt>.sf3</tt>): its set of XI
instruments is built once into <tt>~/.cache/tolvan/sets</tt> (the status bar shows the build),
then taken from there, and the bank is remembered for the next start. Without any set, the
program offers the system's General MIDI SoundFont.</p>

<h3>Extensions</h3>
<p>The plain conversion follows the classic algorithm. <b>Musical</b> turns on every extension
that makes the module sound more like the song (all but the output-rate correction);
<b>Options...</b> shows each extension with its value. Both are kept in <tt>TOLVAN.INI</tt>. The
report lists the extensions in force and what the song uses that the module leaves out, with
the option that carries it. The line below the patch map names the <tt>TOLVAN.INI</tt> in
use.</p>
<p>Your settings are kept in <tt>TOLVAN.INI</tt> and written when you press <b>EXIT</b> or close
the window. The program looks for the file in the folder it was started in, then in
<tt>~/.config/tolvan</tt> (or <tt>$XDG_CONFIG_HOME/tolvan</tt>), then in your home folder, then
beside the program, then in the folders of your <tt>PATH</tt>; when it finds none, it creates one
in <tt>~/.config/tolvan</tt> (or <tt>$XDG_CONFIG_HOME/tolvan</tt>). At exit it reads the file
again and writes only the settings you changed in the window: a key you edited in the file while
the program ran keeps your value.</p>
)HTML";

// The extensions section comes from the table of extensions, so that it names every one.
const char* const kExtensionsHead = R"HTML(
<h3><a name="extensions">Extensions</a></h3>
<p>Extensions make the module sound more like the song, beyond the plain conversion. Each is off
unless its key in section <tt>[Config]</tt> of <tt>TOLVAN.INI</tt> turns it on (1, or the value
given); the program keeps the keys and writes them back when it closes. The command-line
converter takes the same settings as <tt>--NAME</tt> and <tt>--no-NAME</tt>, or
<tt>--NAME=VALUE</tt> for those that take a value (<b>TailChannels</b>, <b>OutputRate</b>), and
<tt>--musical</tt> turns on all of them but <b>OutputRate</b>.</p>
<dl>
)HTML";

// The closing piece. Its first tag ends the definition list that kExtensionsHead opened and
// extensionsHelp filled, and its last tags end the body and the document, so nothing may be
// appended after it. The anchor "report" is the target of kHelpReport, which the report dialog's
// Help button asks for. The remark that SAVE is refused describes InfoDialog::CmSave and has to
// stay in step with it.
const char* const kReportPart = R"HTML(</dl>

<h2><a name="report">The conversion report</a></h2>
<p>The report shows what the MIDI file holds and what the module will hold.</p>
<dl>
<dt><b>MIDI File Information</b></dt>
<dd>The file's format, number of tracks, MIDI channels used and bars, and how many notes, pan,
volume, expression, modulation, pitch-wheel and tempo events it contains.</dd>
<dt><b>XM Conversion Information</b></dt>
<dd>The module's channels, song length (patterns played), distinct patterns, instruments and
notes placed.</dd>
<dt><b>Undefined Patches</b></dt>
<dd>Programs the song uses that have no XI file in the patch map; their notes are silent.
Assign instruments to them in the main window and convert again. Below them, programs whose XI
file is missing or not a valid XI file are listed with the reason; SAVE is refused until the
file is there.</dd>
<dt><b>Unused Drums</b></dt>
<dd>Drum-kit samples that no note played (<b>not used</b>: the module has no drum kit).</dd>
<dt><b>Lost Notes</b></dt>
<dd>Notes that could not be placed: no free XM channel (<b>Chans</b>), no instrument
(<b>Insts</b>), no drum sample (<b>Drums</b>), zero volume (<b>0 Vol.</b>) or outside the XM note
range (<b>Range</b>), and their <b>Total</b>. More channels or a different channel allocation
reduce lost channel notes.</dd>
</dl>
<p>Press <b>SAVE</b> (or Enter) to write the module, <b>Cancel</b> (or Escape) to return to the
main window without writing anything.</p>
</body></html>
)HTML";

// Starts from the section's heading and adds one term and one description per extension. The
// result ends inside the open definition list; kReportPart supplies the closing tag.
std::string extensionsHelp() {
  std::string html = kExtensionsHead;
  // The index is cast straight to Ext, which relies on the enumerators running from 0 to
  // kExtensionCount - 1 without gaps. The entries appear in that order.
  for (int i = 0; i < kExtensionCount; ++i) {
    const ExtensionInfo& info = extensionInfo(static_cast<Ext>(i));
    // A null value marks an extension that is a plain switch, so every use of it is guarded. With
    // key K, flag f and value V the term reads "K=V (--f=V)"; without a value it reads "K (--f)".
    // The full stop after the description is added here, so the table's help text should not bring
    // its own. The strings go in unescaped, so a "<" or "&" in the table would be taken as markup.
    html += std::string("<dt><b>") + info.key + "</b>" + (info.value ? "=" : "") +
            (info.value ? info.value : "") + " (<tt>--" + info.flag +
            (info.value ? std::string("=") + info.value : std::string()) + "</tt>)</dt>\n<dd>" +
            info.help + ".</dd>\n";
  }
  return html;
}
}  // namespace

// The page is put together on the first call, and each later call returns the same object, so the
// reference stays good until the program ends.
const gui::HelpBook& helpBook() {
  // The last member maps each context number to an anchor. An anchor renamed in the text but not
  // here would leave its context without a target; the anchor "extensions" has no context of its
  // own.
  static const gui::HelpBook book{"TOLVAN File Converter Help",
                                  std::string(kHtml) + extensionsHelp() + kReportPart,
                                  {{kHelpMainWindow, "main"}, {kHelpReport, "report"}}};
  return book;
}

}  // namespace ui
