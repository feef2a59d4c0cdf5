/* global velmo, window */
// ---- what the native side calls ----
// Every function the program calls on the page is defined here, and only here; each hands
// the call to the part that owns it. The program checks that confirmClose,
// setNotice, setTools and the tool run's functions exist before calling them; this page
// defines them all.

(function () {
  const { readReport, isJobId } = velmo.report;
  const { showSharedReport } = velmo.progress;
  const { takeJobReport, useSharedPanel, endFinishedJob } = velmo.rows;
  const { addItem } = velmo.list;
  const { chooseParts } = velmo.parts;
  const { setNotice } = velmo.settings;
  const { showStorageProblem } = velmo.storage;
  const { confirmClose } = velmo.close;
  const { setTools } = velmo.tools;
  const { toolInstallProgress, toolInstallEnd, toolUpdate, toolUpdateEnd } = velmo.toolRun;
  const { qrLoginState, setAccount } = velmo.account;

  // setProgress(pct, phase, detail, speed, eta): the shared panel; with a job's id after them: that job's row.
  // A last `state` argument, where the program sends one, says the job's stage and the video's facts.
  window.setProgress = function (pct, phase, detail, speed, eta, jobId, state) {
    const report = readReport(pct, phase, detail, speed, eta, state);
    if (isJobId(jobId)) {
      takeJobReport(jobId, report);
      return;
    }
    useSharedPanel();
    showSharedReport(report);
  };

  // addItem(item[, jobId]): a finished file for the list; the job's row, if it is still there, ends.
  window.addItem = function (item, jobId) {
    endFinishedJob(jobId);
    addItem(item);
  };

  window.chooseParts = chooseParts;
  window.setNotice = setNotice;
  window.showStorageProblem = showStorageProblem;
  window.confirmClose = confirmClose;
  window.setTools = setTools;
  window.toolInstallProgress = toolInstallProgress;
  window.toolInstallEnd = toolInstallEnd;
  window.toolUpdate = toolUpdate;
  window.toolUpdateEnd = toolUpdateEnd;
  window.qrLoginState = qrLoginState;
  window.setAccount = setAccount;
})();
