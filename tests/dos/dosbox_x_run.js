// Runs one DOSBox-X start for run_dos_scenarios.py, headless under Node,
// through the WebAssembly build of the npm package "emulators".
//
//   node dosbox_x_run.js EMULATORS_DIST WORK DONE_FILE SECONDS [KEY_PLAN]
//
// WORK/dosbox.conf is the configuration; every other file under WORK is
// put at the same relative path into the emulator's file system, whose
// current directory is where mount and imgmount look. The run is over when
// DONE_FILE (relative to WORK) appears there, which the batch writes last;
// then every file of the emulator's file system is written back under WORK,
// so that the harness reads the results as it does from a host directory.
//
// KEY_PLAN, a JSON file, types keys as a user would, through the
// emulator's key events: a list of steps {"after": FILE, "wait_ms": N,
// "keys": [[CODE, PRESSED], ...]}, each taken once FILE (relative to
// WORK) has appeared and N ms more have passed; CODE is the emulator's key
// code (GLFW's: 341 left Ctrl, 67 C, 284 Pause, 257 Enter).
//
// Exit status: 0 when DONE_FILE appeared; 3 when it did not within SECONDS;
// 4 when the emulator failed (the reason on standard error). Files are
// written back in every case, so what a broken batch left can be looked at.
"use strict";
const fs = require("fs");
const path = require("path");
const util = require("util");

const POLL_MS = 100;

function usage() {
    process.stderr.write("usage: dosbox_x_run.js EMULATORS_DIST WORK DONE_FILE SECONDS [KEY_PLAN]\n");
    process.exit(2);
}

function filesUnder(root, rel = "") {
    const out = [];
    for (const entry of fs.readdirSync(path.join(root, rel), { withFileTypes: true })) {
        const name = rel ? rel + "/" + entry.name : entry.name;
        if (entry.isDirectory()) out.push(...filesUnder(root, name));
        else if (name !== "dosbox.conf") out.push(name);
    }
    return out;
}

function treeFiles(node, prefix = "") {
    const out = [];
    for (const child of node.nodes || []) {
        const name = prefix ? prefix + "/" + child.name : child.name;
        if (child.nodes === null) out.push(name);
        else if (name !== ".jsdos") out.push(...treeFiles(child, name));
    }
    return out;
}

function hasFile(node, parts) {
    if (parts.length === 0) return node.nodes === null;
    const child = (node.nodes || []).find((c) => c.name === parts[0]);
    return child !== undefined && hasFile(child, parts.slice(1));
}

async function writeBack(ci, work) {
    const tree = await ci.fsTree();
    for (const name of treeFiles(tree)) {
        const target = path.join(work, name);
        fs.mkdirSync(path.dirname(target), { recursive: true });
        fs.writeFileSync(target, await ci.fsReadFile(name));
    }
}

async function main() {
    const [dist, work, doneFile, seconds, keyPlan] = process.argv.slice(2);
    const steps = keyPlan ? JSON.parse(fs.readFileSync(keyPlan, "utf8")) : [];
    if (!seconds || !(Number(seconds) > 0)) usage();
    require(path.join(dist, "emulators.js"));
    const emulators = global.emulators;
    emulators.pathPrefix = dist.endsWith("/") ? dist : dist + "/";

    let failure = null;
    const fail = (why) => { failure = failure || (why instanceof Error ? why.stack : util.inspect(why)); };
    process.on("uncaughtException", fail);
    process.on("unhandledRejection", fail);

    const init = [fs.readFileSync(path.join(work, "dosbox.conf"), "latin1")];
    const planName = keyPlan ? path.relative(work, path.resolve(keyPlan)) : null;
    for (const name of filesUnder(work).filter((n) => n !== planName)) {
        init.push({ path: name, contents: new Uint8Array(fs.readFileSync(path.join(work, name))) });
    }
    const ci = await emulators.dosboxXJspiDirect(init);
    // The emulator's own log (unhandled BIOS calls and the like) is kept
    // for the harness's verbose mode; only an abort is a failure.
    // Only its last lines: an emulator that repeats a message without end
    // must not fill the process's memory.
    const log = [];
    ci.events().onMessage((kind, ...args) => {
        log.push(kind + ": " + args.join(" "));
        if (log.length > 2000) log.splice(0, 1000);
    });
    const deadline = Date.now() + Number(seconds) * 1000;
    const want = doneFile.split("/");
    let done = false;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    let step = 0;
    while (!done && failure === null && Date.now() < deadline) {
        await sleep(POLL_MS);
        const tree = await ci.fsTree();
        done = hasFile(tree, want);
        if (!done && step < steps.length && hasFile(tree, steps[step].after.split("/"))) {
            await sleep(steps[step].wait_ms || 0);
            for (const [code, pressed] of steps[step].keys) {
                ci.sendKeyEvent(code, pressed);
                await sleep(60);
            }
            ++step;
        }
    }
    try {
        await writeBack(ci, work);
    } catch (why) {
        fail("reading the results back: " + why);
    }
    fs.writeFileSync(path.join(work, "emulator.log"), log.join("\n") + "\n");
    if (failure !== null) {
        process.stderr.write("DOSBox-X failed: " + failure + "\n");
        process.exit(4);
    }
    if (!done) {
        process.stderr.write(`DOSBox-X: the batch did not end within ${seconds} s\n`);
        process.exit(3);
    }
    process.exit(0);
}

main().catch((why) => {
    process.stderr.write("DOSBox-X failed: " + (why && why.stack ? why.stack : why) + "\n");
    process.exit(4);
});
