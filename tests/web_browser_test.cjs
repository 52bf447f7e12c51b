// SPDX-License-Identifier: Zlib
// The browser demo typed in headless Chromium with real key events: a
// sentence with conversions, a candidate page and a word registration.
// The line entered must be the one zamoku-term commits for the same keys;
// after a reload the registered word must still be offered, as zamoku-term
// offers it from the user dictionary its first run saved; and the canvas,
// shown at the candidate page, must look like the committed reference.
// When the site has the IPADIC image, it is added on demand and its words
// must be offered as zamoku-term offers them.
// Prints the page's own timings (performance.now()).
//   node web_browser_test.cjs --url URL --chromium PATH --term PATH --data DIR
//        --site DIR --work DIR --shot PNG --reference PNG [--update-reference]
"use strict";
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const puppeteer = require("puppeteer-core");

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const name = process.argv[i].replace(/^--/, "");
  if (name === "update-reference") args[name] = true;
  else args[name] = process.argv[++i];
}

// The keys, as zamoku-term names them; the page's final RET, with nothing
// pending, enters the line.
const sentence = "K C-g K a n j i SPC w o K o u s e i SPC SPC SPC SPC SPC a s i t a . H o g e SPC f u g a RET RET";
const atCandidatePage = 21;  // keys typed when the minibuffer lists a page: the screenshot
const recall = "H o g e SPC";
const largeWord = "Z a t u d a n SPC";  // in the IPADIC dictionary, not the starter one

let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${ok || detail === undefined ? "" : ": " + detail}`);
  if (!ok) failures++;
}

// zamoku-term's committed line, display string, minibuffer and mode.
function term(keys, userDict, moreDicts = []) {
  const dicts = [path.join(args.data, "starter.dict.utf8"), ...moreDicts].flatMap((d) => ["--dict", d]);
  const out = execFileSync(args.term, ["--encoding", "utf8", "--rules", path.join(args.data, "romkana.utf8"),
    ...dicts, "--user-dict", userDict, "--keys", keys], { encoding: "utf8" });
  const [committed, display, minibuffer, mode] = out.split("\n");
  return { committed, display, minibuffer, mode };
}

// A key description as the keyboard gives it: an upper-case letter with
// Shift held, "C-x" with Control held, the named keys by their key names.
const named = { SPC: "Space", RET: "Enter", BS: "Backspace", DEL: "Delete", TAB: "Tab", LEFT: "ArrowLeft",
  RIGHT: "ArrowRight", UP: "ArrowUp", DOWN: "ArrowDown" };
async function press(page, description) {
  const keyboard = page.keyboard;
  if (description.startsWith("C-") && description.length > 2) {
    await keyboard.down("Control");
    await press(page, description.slice(2));
    await keyboard.up("Control");
  } else if (named[description]) {
    await keyboard.press(named[description]);
  } else if (/^[A-Z]$/.test(description)) {
    await keyboard.down("Shift");
    await keyboard.press(description);
    await keyboard.up("Shift");
  } else if (description.length === 1) {
    await keyboard.press(description);
  } else {
    throw new Error(`no key for "${description}"`);
  }
}

// Types the keys, each once the page has handled every key event the one
// before made (a modifier held down makes one of its own, perhaps handled
// a frame earlier); returns, for each key, the span of its timing marks.
async function type(page, keys) {
  const spans = [];
  for (const key of keys) {
    const before = await page.evaluate(() => zamokuPage.keys.length);
    await press(page, key);
    await page.waitForFunction(() => zamokuPage.keys.length === zamokuPage.keydowns, { timeout: 10000 });
    spans.push([before, await page.evaluate(() => zamokuPage.keys.length)]);
  }
  return spans;
}

async function open(page) {
  await page.goto(args.url, { waitUntil: "load" });
  await page.waitForFunction(() => zamokuPage.readyAt !== null || zamokuPage.warnings.length > 0,
    { timeout: 30000 });
  const warnings = await page.evaluate(() => zamokuPage.warnings);
  check(warnings.length === 0, "the page starts without warnings", warnings.join("; "));
  await page.focus("#canvas");
}

// The canvas against the reference, pixel by pixel with ImageMagick.  Text
// edges may be shaded a little differently by another Chromium or Skia
// build, so a pixel counts as different only beyond a fuzz of 25% of the
// colour range, and a dozen may differ: the cursor's underline alone is 36
// pixels of this canvas, one glyph more than 100.
const allowedPixels = 12;
function compareScreenshot(shot) {
  if (args["update-reference"]) {
    fs.copyFileSync(shot, args.reference);
    console.log(`reference written: ${args.reference}`);
    return;
  }
  // compare writes the count to its standard error; it exits 1 when the
  // images differ and 2 when it cannot compare them.
  const run = spawnSync("compare", ["-metric", "AE", "-fuzz", "25%", shot, args.reference, "null:"],
    { encoding: "utf8" });
  const out = run.stderr || "";
  if (run.status !== 0 && run.status !== 1)
    return check(false, "the canvas can be compared with the reference", out.trim());
  const differing = parseFloat(out);
  check(differing <= allowedPixels,
    `the canvas matches the reference (${differing} pixels differ, at most ${allowedPixels})`, `see ${shot}`);
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v.length === 0 ? NaN : v[Math.floor(v.length / 2)];
}

async function main() {
  const keys = sentence.split(" ");
  const termDict = path.join(args.work, "term-user.dict");
  const expected = term(keys.slice(0, -1).join(" "), termDict);  // the page's last RET enters it
  const recalled = term(recall, termDict);

  const browserArgs = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--font-render-hinting=none",
    `--user-data-dir=${path.join(args.work, "profile")}`];
  if (process.getuid && process.getuid() === 0) browserArgs.push("--no-sandbox");  // root has no sandbox
  const browser = await puppeteer.launch({ executablePath: args.chromium, headless: true, args: browserArgs });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    page.on("pageerror", (e) => check(false, "no script error in the page", e.message));
    await open(page);
    const readyAt = await page.evaluate(() => zamokuPage.readyAt);

    const spans = await type(page, keys.slice(0, atCandidatePage));
    const shown = await page.evaluate(() => zamokuPage.state);
    check(shown.minibuffer !== "" && shown.mode === "かな", "a candidate page shows in the minibuffer",
      JSON.stringify(shown));
    const shot = args.shot;
    await (await page.$("#canvas")).screenshot({ path: shot });
    compareScreenshot(shot);

    spans.push(...(await type(page, keys.slice(atCandidatePage))));
    const entered = await page.evaluate(() => document.getElementById("entered").value);
    check(entered === expected.committed + "\n", "the line entered is zamoku-term's committed line",
      `page ${JSON.stringify(entered)}, zamoku-term ${JSON.stringify(expected.committed)}`);
    // A key's cost: the time its events took, each from being taken to its
    // result shown (not the wait for the next frame between two of them).
    const marks = await page.evaluate(() => zamokuPage.keys);
    const cost = (from, to, end) => marks.slice(from, to).reduce((t, m) => t + m[end] - m[0], 0);
    const times = spans.map(([from, to]) => cost(from, to, 2));
    const engine = spans.map(([from, to]) => cost(from, to, 1));
    const firstSpc = spans[keys.indexOf("SPC")];
    const firstCandidateAt = marks[firstSpc[1] - 1][2];
    const firstSpcCost = times[keys.indexOf("SPC")];

    // Learning survives the reload once IndexedDB has been written.
    await page.waitForFunction(() => zamokuPage.syncs > 0 && zamokuPage.syncing === 0, { timeout: 10000 });
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => zamokuPage.readyAt !== null, { timeout: 30000 });
    await page.focus("#canvas");
    await type(page, recall.split(" "));
    const after = await page.evaluate(() => zamokuPage.state);
    check(after.display === recalled.display && recalled.display.includes("ふが"),
      "after a reload the registered word is offered as zamoku-term offers it",
      `page ${JSON.stringify(after.display)}, zamoku-term ${JSON.stringify(recalled.display)}`);

    // performance.now() counts from the start of the navigation.
    const ms = (v) => v.toFixed(2);
    // The IPADIC image, when the site has it: fetched on demand, then its
    // words offered as zamoku-term offers them with the same dictionaries.
    const ipadic = path.join(args.site, "ipadic.utf8.dict.img");
    let ipadicMs = null;
    if (fs.existsSync(ipadic)) {
      await page.waitForSelector("#ipadic:not([hidden])", { timeout: 10000 });
      await type(page, ["RET", "RET"]);  // a dictionary is added between conversions; an empty line
      await page.click("#ipadic");
      await page.waitForFunction(() => zamokuPage.ipadicLoaded !== null || zamokuPage.warnings.length > 0,
        { timeout: 60000 });
      ipadicMs = await page.evaluate(() => zamokuPage.ipadicLoaded);
      await type(page, largeWord.split(" "));
      const large = await page.evaluate(() => zamokuPage.state);
      const offered = term(largeWord, termDict, [ipadic]);
      check(large.display === offered.display && offered.display.startsWith("▼"),
        "with the IPADIC dictionary added its words are offered as zamoku-term offers them",
        `page ${JSON.stringify(large.display)}, zamoku-term ${JSON.stringify(offered.display)}`);
    } else {
      console.log(`skip the IPADIC dictionary: the site has no ${path.basename(ipadic)}`);
    }

    console.log(`timing: page load to ready ${ms(readyAt)} ms; to the first candidate shown ` +
      `${ms(firstCandidateAt)} ms (the keys typed by the test in between), its SPC ${ms(firstSpcCost)} ms`);
    console.log(`timing: per key, event to line and minibuffer drawn: median ${ms(median(times))} ms, ` +
      `max ${ms(Math.max(...times))} ms; in the library's input call alone: median ${ms(median(engine))} ms, ` +
      `max ${ms(Math.max(...engine))} ms, over ${times.length} keys`);
    if (ipadicMs !== null) console.log(`timing: IPADIC image fetched and loaded in ${ms(ipadicMs)} ms`);
  } finally {
    await browser.close();
  }
  if (failures > 0) {
    console.log(`${failures} check(s) failed`);
    process.exit(1);
  }
  console.log("browser test passed");
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
